// The vocabulary of bit-blasting (bit literals, their log forms, the clause
// contract of the sinks) and the driver of the direct-CNF bit-blaster: its
// cache, trail and backtracking, the leaves of the traversal and the report
// of a term it cannot translate; the AIG bit-blaster's labels, proxies and
// backtracking.
#include "smt/bv/aigwordclausifier.h"
#include "smt/bv/eagerclausesink.h"
#include "smt/bv/wordclausifier.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/logger.h"

#include <gtest/gtest.h>

#include <sstream>

namespace trux {
namespace {

using bv::BvLit;
using bv::BvLitList;

// A CDCL engine that records every clause it is given.
struct RecordingDpll : DpllSolver {
    using DpllSolver::DpllSolver;
    std::vector<std::vector<dpll::Lit>> seen;
    Clause *add_clause_inplace(std::vector<dpll::Lit> &lits, bool lemma, bool ghost) override
    {
        seen.push_back(lits);
        return DpllSolver::add_clause_inplace(lits, lemma, ghost);
    }
};

// Counts what a bit-blaster asks of its sink.
struct CountingSink : bv::ClauseSink {
    int atoms = 0, clauses = 0;
    BvLit new_atom() override { return BvLit::of_var(atoms++); }
    bool get_proxy(const Term_ *, BvLit *) override { return false; }
    void add_clause() override
    {
        ++clauses;
        lits.clear();
    }
};

std::string log_text(const BvLitList &bits, int level = 0)
{
    std::ostringstream out;
    Logger log;
    log.set_stream(&out);
    log.set_verbosity(0);
    log.enable_section("BV");
    log("BV") << loglevel(level) << bits << endlog;
    return out.str();
}

TEST(BvLitAndSink, ValuesNegationConversionAndLogForms)
{
    EXPECT_EQ(-bv::l_undef, bv::l_undef);
    EXPECT_EQ(-bv::l_true, bv::l_false);
    EXPECT_EQ(-bv::l_false, bv::l_true);
    EXPECT_EQ(BvLit().value(), 0);
    EXPECT_EQ(BvLitList(2)[1], bv::l_undef);
    BvLit v0 = BvLit::of_var(0);
    EXPECT_EQ(v0.value(), 2);
    EXPECT_EQ(v0.dpll_lit(), 0);
    EXPECT_EQ((-v0).dpll_lit(), 1);
    EXPECT_EQ(BvLit(-9).dpll_lit(), 2 * 9 + 1 - 4);

    EXPECT_EQ(log_text({bv::l_true, BvLit::of_var(3), -BvLit::of_var(7)}), "[ ~7, 3, T ]\n");
    EXPECT_EQ(log_text({}), "[ ]\n");
    EXPECT_EQ(log_text({bv::l_false}), "[ F ]\n");
    EXPECT_EQ(log_text({bv::l_undef}), "[ ? ]\n");
    EXPECT_EQ(log_text({bv::l_false}, 3), "");
}

// Constant true drops the clause, constant false is left out, repeated and
// complementary literals pass unchanged, an all-false clause arrives empty.
TEST(BvLitAndSink, ClauseContractOfTheEagerSink)
{
    TermManager mgr;
    Configuration cfg;
    struct Case {
        BvLit a, b;
        bool delivered;
        std::vector<dpll::Lit> lits;
    };
    BvLit x = BvLit::of_var(0);
    const Case cases[] = {
        {bv::l_true, x, false, {}},
        {x, bv::l_true, false, {}},
        {bv::l_false, x, true, {0}},
        {x, x, true, {0, 0}},
        {x, -x, true, {0, 1}},
        {bv::l_false, bv::l_false, true, {}},
    };
    for (const Case &c : cases) {
        RecordingDpll dpll(&cfg.dpll, &mgr);
        bv::eager::EagerClauseSink sink(&dpll);
        EXPECT_EQ(sink.new_atom(), x);
        sink.clause(c.a, c.b);
        EXPECT_TRUE(sink.lits.empty());
        ASSERT_EQ(dpll.seen.size(), c.delivered ? 1u : 0u) << c.a.value() << " " << c.b.value();
        if (c.delivered) {
            EXPECT_EQ(dpll.seen[0], c.lits);
        }
    }
    RecordingDpll dpll(&cfg.dpll, &mgr);
    bv::eager::EagerClauseSink sink(&dpll);
    sink.enable_proxy(false);
    BvLit keep(7);
    EXPECT_FALSE(sink.get_proxy(mgr.true_term, &keep));
    EXPECT_EQ(keep, BvLit(7));
}

struct Driver : ::testing::Test {
    TermManager mgr;
    Configuration cfg;
    CountingSink sink;
    bv::WordClausifier wc{&mgr, &cfg.theory.bv};
    const Type *b4 = mgr.get_bv_type(4);
    const Term_ *var(const char *name, const Type *t) { return mgr.make_constant(mgr.make_symbol(name, t)); }
    Driver() { mgr.simplification_enabled = false; }
};

TEST_F(Driver, CachedTermsConstantsAndLeaves)
{
    const Term_ *x = var("x", b4), *y = var("y", b4);
    const Term_ *sum = mgr.make_bv_add(x, y);
    BvLit bit0 = wc.bit_blast(sum, &sink);
    EXPECT_TRUE(wc.is_cached(x) && wc.is_cached(y));
    int clauses = sink.clauses, atoms = sink.atoms;
    size_t trail = wc.trail.size();
    EXPECT_EQ(wc.bit_blast(sum, &sink), bit0);
    EXPECT_EQ(sink.clauses, clauses);
    EXPECT_EQ(sink.atoms, atoms);
    EXPECT_EQ(wc.trail.size(), trail + 1);

    EXPECT_EQ(wc.bit_blast(mgr.true_term, &sink), bv::l_true);
    EXPECT_EQ(wc.bit_blast(mgr.false_term, &sink), bv::l_false);

    // An uninterpreted application gets fresh bits; its argument is left alone.
    const Term_ *z = var("z", b4);
    const Symbol *f = mgr.make_symbol("f", mgr.get_function_type({b4}, b4));
    const Term_ *fz = mgr.make_term(f, {z});
    wc.bit_blast(fz, &sink);
    EXPECT_TRUE(wc.is_terminal(fz));
    BvLitList bits;
    ASSERT_TRUE(wc.get_bits(fz, bits));
    EXPECT_EQ(bits.size(), 4u);
    EXPECT_FALSE(wc.is_cached(z));
    BvLitList untouched = {bv::l_true};
    EXPECT_FALSE(wc.get_bits(z, untouched));
    EXPECT_EQ(untouched, BvLitList{bv::l_true});
}

TEST_F(Driver, ComplementaryConstantsAreNeverEqual)
{
    BvLit e = sink.new_atom();
    int clauses = sink.clauses;
    EXPECT_FALSE(wc.bit_blast_theory_eq(e, mgr.make_bv_number(0, 1), mgr.make_bv_number(1, 1), &sink));
    EXPECT_EQ(sink.clauses, clauses);
    const Term_ *x = var("x", b4), *y = var("y", b4);
    EXPECT_TRUE(wc.bit_blast_theory_eq(e, x, y, &sink));
    EXPECT_GT(sink.clauses, clauses);
}

TEST_F(Driver, BacktrackPointsAndRetraction)
{
    const Term_ *x = var("x", b4), *y = var("y", b4);
    wc.bit_blast(x, &sink);
    wc.push_backtrack_point();
    const Term_ *t = mgr.make_bv_mul(x, y);
    wc.bit_blast(t, &sink);
    EXPECT_TRUE(wc.is_cached(y));
    wc.pop_backtrack_point();
    EXPECT_FALSE(wc.is_cached(t));
    EXPECT_FALSE(wc.is_cached(y));
    EXPECT_TRUE(wc.is_cached(x));

    // retract_upto of a root undoes that call only.
    wc.bit_blast(y, &sink);
    const Term_ *u = mgr.make_bv_and(x, var("w", b4));
    wc.bit_blast(u, &sink);
    wc.retract_upto(u);
    EXPECT_FALSE(wc.is_cached(u));
    EXPECT_TRUE(wc.is_cached(y) && wc.is_cached(x));
}

TEST_F(Driver, UnsupportedTermIsLoggedAndThrown)
{
    std::ostringstream out;
    Logger log;
    log.set_stream(&out);
    log.set_verbosity(1);
    log.enable_section("BV");
    wc.set_logger(&log);
    Logger other;
    wc.set_logger(&other); // a logger passed in is never deleted
    wc.set_logger(&log);
    const Term_ *a = var("a", mgr.get_array_type(b4, b4));
    try {
        wc.bit_blast(a, &sink);
        FAIL() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(std::string(e.what()), "not supported: " + a->to_shallow_str());
    }
    EXPECT_FALSE(wc.is_cached(a));
    EXPECT_NE(out.str().find("BV:Word clausifier - Trying to bitblast the unsuported term a type:"), std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find(" number:0 function:0 bv:0 bool:0"), std::string::npos) << out.str();

    std::vector<const Term_ *> fresh = {a};
    EXPECT_FALSE(wc.get_new_fp_terms(fresh));
    EXPECT_EQ(fresh.size(), 1u);
}

// The ripple-carry adder's trace: per bit the cell's constant count (level
// 5) comes before the line of its inputs and after the previous cell's
// result; the sum of the operands closes it.
TEST_F(Driver, AdderTraceOrder)
{
    std::ostringstream out;
    Logger log;
    log.set_stream(&out);
    log.set_verbosity(5);
    log.enable_section("BV");
    wc.set_logger(&log);
    BvLit a = sink.new_atom(), b = sink.new_atom();
    BvLitList *r = wc.word_add(&sink, BvLitList{a, bv::l_true}, BvLitList{b, bv::l_false});
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    const std::string p = "BV:Word clausifier - ";
    for (std::string l; std::getline(in, l);) lines.push_back(l.rfind(p, 0) == 0 ? l.substr(p.size()) : l);
    // Bit 0 (a + b + F) takes an XOR and an AND; bit 1 (T + F + carry)
    // folds.
    const std::vector<std::string> want = {"word_add ", "sum_consts 1", "i = 0 ", "bit xor ", "bit_and ", "   sum = ",
                                           "sum_consts 2", "i = 1 ", "   sum = "};
    ASSERT_GE(lines.size(), want.size() + 1) << out.str();
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(lines[i].rfind(want[i], 0), 0u) << i << "\n" << out.str();
    EXPECT_NE(lines[want.size()].find(" + "), std::string::npos) << out.str();
    wc.bitvec_pool.release(r);
}

} // namespace
} // namespace trux

namespace trux {
namespace {

// Gates fold constants and equal or complementary inputs without a fresh
// literal; a constant input that matches no rule ends in clauses that hold
// the constant, which the sink drops.
TEST_F(Driver, GatesAndWordCircuitsFold)
{
    BvLit a = sink.new_atom(), c = sink.new_atom(), e = sink.new_atom();
    const BvLit T = bv::l_true, F = bv::l_false;
    struct Case {
        BvLit got, want;
    };
    const Case cases[] = {
        {wc.bit_and(&sink, a, -a), F}, {wc.bit_or(&sink, a, -a), T},      {wc.bit_xor(&sink, a, a), F},
        {wc.bit_xor(&sink, T, a), -a}, {wc.bit_ite(&sink, c, T, F), c},   {wc.bit_ite(&sink, c, F, T), -c},
        {wc.bit_ite(&sink, F, a, e), e}, {wc.bit_ite(&sink, c, a, a), a},
    };
    for (const Case &k : cases) EXPECT_EQ(k.got, k.want);
    EXPECT_EQ(sink.atoms, 3);
    EXPECT_EQ(sink.clauses, 0);

    BvLit x = wc.bit_ite(&sink, c, T, e);
    EXPECT_EQ(x, BvLit::of_var(3));
    EXPECT_EQ(sink.clauses, 4);

    BvLitList v = {a, c, e}, zero(3, F), ones(3, T), one = {T, F, F}, two = {F, T, F};
    int atoms = sink.atoms, clauses = sink.clauses;
    // Result vectors belong to the clausifier's pool.
    auto take = [this](BvLitList *p) {
        BvLitList r = *p;
        wc.bitvec_pool.release(p);
        return r;
    };
    EXPECT_EQ(take(wc.word_add(&sink, v, zero)), v);
    EXPECT_EQ(take(wc.word_add(&sink, ones, one)), zero);
    EXPECT_EQ(take(wc.word_neg(&sink, zero)), zero);
    EXPECT_EQ(take(wc.word_neg(&sink, BvLitList{F, F, T})), (BvLitList{F, F, T}));
    EXPECT_EQ(wc.word_equal(&sink, v, v, bv::l_undef), T);
    EXPECT_EQ(wc.word_equal(&sink, v, BvLitList{-a, -c, -e}, BvLit::of_var(40)), F);
    EXPECT_EQ(take(wc.word_ult(&sink, one, two, BvLit::of_var(40))), BvLitList{T});
    EXPECT_EQ(take(wc.word_ult(&sink, two, two, bv::l_undef)), BvLitList{F});
    EXPECT_EQ(take(wc.word_ule(&sink, two, one, BvLit::of_var(40))), BvLitList{F});
    EXPECT_EQ(take(wc.word_ule(&sink, two, two, bv::l_undef)), BvLitList{T});
    // Shifts by 4 or more: every bit is the fill.
    BvLitList four = {F, F, T};
    EXPECT_EQ(take(wc.word_sl(&sink, v, four)), zero);
    EXPECT_EQ(take(wc.word_sr(&sink, v, four, false)), zero);
    EXPECT_EQ(take(wc.word_sr(&sink, v, four, true)), (BvLitList{e, e, e}));
    EXPECT_EQ(sink.atoms, atoms);
    EXPECT_EQ(sink.clauses, clauses);
}

} // namespace
} // namespace trux

namespace trux {
namespace {

// Offers its own literal for every atom and records the clauses it gets.
struct ProxySink : CountingSink {
    int proxy_requests = 0;
    std::vector<BvLitList> seen;
    bool get_proxy(const Term_ *, BvLit *out) override
    {
        ++proxy_requests;
        *out = new_atom();
        return true;
    }
    void add_clause() override
    {
        seen.push_back(lits);
        CountingSink::add_clause();
    }
};

TEST_F(Driver, ProxiesAndStructuralOperators)
{
    ProxySink ps;
    const Term_ *x = var("x", b4), *y = var("y", b4);
    wc.bit_blast(x, &ps);
    wc.bit_blast(y, &ps);
    size_t before = ps.seen.size();
    // The equality folds to T: the proxy p becomes the bit, tied by the unit p.
    BvLit p = wc.bit_blast(mgr.make_equal(x, x), &ps);
    EXPECT_EQ(ps.proxy_requests, 1);
    EXPECT_TRUE(p.is_var());
    ASSERT_EQ(ps.seen.size(), before + 2);
    EXPECT_EQ(ps.seen[before], (BvLitList{-bv::l_true, p}));
    EXPECT_EQ(ps.seen[before + 1], (BvLitList{-p, bv::l_true}));
    wc.bit_blast(mgr.make_bv_comp(x, y), &ps);
    EXPECT_EQ(ps.proxy_requests, 1);

    auto bits = [this](const Term_ *t) {
        BvLitList b;
        wc.bit_blast(t, &sink);
        wc.get_bits(t, b);
        return b;
    };
    BvLitList xb = bits(x);
    int clauses = sink.clauses;
    const BvLit F = bv::l_false;
    EXPECT_EQ(bits(mgr.make_bv_mul(mgr.make_bv_number(0, 4), x)), BvLitList(4, F));
    EXPECT_EQ(bits(mgr.make_bv_mul(mgr.make_bv_number(1, 4), x)), xb);
    EXPECT_EQ(bits(mgr.make_bv_mul(mgr.make_bv_number(8, 4), x)), (BvLitList{F, F, F, xb[0]}));
    EXPECT_EQ(bits(mgr.make_bv_lshl(x, mgr.make_bv_number(4, 4))), BvLitList(4, F));
    EXPECT_EQ(bits(mgr.make_bv_lshl(x, mgr.make_bv_number(3, 4))), (BvLitList{F, F, F, xb[0]}));
    EXPECT_EQ(bits(mgr.make_bv_ashr(x, mgr.make_bv_number(5, 4))), BvLitList(4, xb[3]));
    EXPECT_EQ(sink.clauses, clauses);
    EXPECT_GT(bits(mgr.make_bv_mul(x, mgr.make_bv_number(3, 4))).size(), 0u);
    EXPECT_GT(sink.clauses, clauses);

    const Term_ *c = var("c", mgr.bool_type), *z = var("z", b4);
    const Term_ *ite = mgr.make_term_ite(c, z, mgr.make_bv_not(y));
    EXPECT_EQ(bits(ite).size(), 4u);
    EXPECT_FALSE(wc.is_cached(c) || wc.is_cached(z));
}

// Extraction, concatenation, extension and rotation only rearrange the
// argument's literals: no atom, no clause.
TEST_F(Driver, StructuralOperatorsRearrangeLiterals)
{
    const Term_ *x = var("x", b4), *y = var("y", mgr.get_bv_type(2));
    auto bits = [this](const Term_ *t) {
        BvLitList b;
        wc.bit_blast(t, &sink);
        wc.get_bits(t, b);
        return b;
    };
    const BvLitList xb = bits(x), yb = bits(y);
    const int atoms = sink.atoms, clauses = sink.clauses;
    struct Case {
        const char *name;
        const Term_ *t;
        BvLitList want;
    };
    const Case cases[] = {
        {"concat", mgr.make_bv_concat(x, y), {yb[0], yb[1], xb[0], xb[1], xb[2], xb[3]}},
        {"extract 0 0", mgr.make_bv_extract(0, 0, x), {xb[0]}},
        {"extract 2 1", mgr.make_bv_extract(2, 1, x), {xb[1], xb[2]}},
        {"zero_extend 0", mgr.make_bv_zero_extend(0, x), xb},
        {"sign_extend 2", mgr.make_bv_sign_extend(2, y), {yb[0], yb[1], yb[1], yb[1]}},
        {"rotate_left 0", mgr.make_bv_rotate_left(0, x), xb},
        {"rotate_left 4", mgr.make_bv_rotate_left(4, x), xb},
        {"rotate_left 1", mgr.make_bv_rotate_left(1, x), {xb[3], xb[0], xb[1], xb[2]}},
        {"rotate_right 4", mgr.make_bv_rotate_right(4, x), xb},
        {"rotate_right 1", mgr.make_bv_rotate_right(1, x), {xb[1], xb[2], xb[3], xb[0]}},
    };
    for (const Case &c : cases) EXPECT_EQ(bits(c.t), c.want) << c.name;
    EXPECT_EQ(sink.atoms, atoms);
    EXPECT_EQ(sink.clauses, clauses);
}

} // namespace
} // namespace trux

namespace trux {
namespace {

// Without a hub, a floating-point leaf gets fresh bits of its own in the
// interchange layout and is listed for the host; rounding-mode constants
// are the two bits of the mode's number.
TEST_F(Driver, FloatingPointLeavesWithoutAHub)
{
    const Term_ *f = var("f", mgr.get_fp_type(8, 23));
    int atoms = sink.atoms;
    wc.bit_blast(f, &sink);
    BvLitList bits;
    ASSERT_TRUE(wc.get_bits(f, bits));
    EXPECT_EQ(bits.size(), 32u);
    EXPECT_EQ(sink.atoms, atoms + 32);
    EXPECT_EQ(sink.clauses, 0);
    std::vector<const Term_ *> fresh;
    ASSERT_TRUE(wc.get_new_fp_terms(fresh));
    EXPECT_EQ(fresh, std::vector<const Term_ *>{f});
    EXPECT_FALSE(wc.get_new_fp_terms(fresh));
    EXPECT_EQ(bv::WordClausifier::fp_rounding(IEEEFloat::ROUND_PLUS_INF), (BvLitList{bv::l_false, bv::l_true}));
    wc.bit_blast(mgr.make_fprounding_plus_inf(), &sink);
    ASSERT_TRUE(wc.get_bits(mgr.make_fprounding_plus_inf(), bits));
    EXPECT_EQ(bits, (BvLitList{bv::l_false, bv::l_true}));
}

} // namespace
} // namespace trux

namespace trux {
namespace {

// When the engine preprocesses clauses, variables may have been eliminated
// from its assignment: the sink then reads values from the engine's model,
// which the engine extends to the eliminated variables.
TEST(BvLitAndSink, ValuesComeFromTheModelWhenTheEnginePreprocesses)
{
    for (int mode : {0, 1}) {
        TermManager mgr;
        Configuration cfg;
        cfg.dpll.preprocessor.mode = mode;
        DpllSolver dpll(&cfg.dpll, &mgr);
        bv::eager::EagerClauseSink sink(&dpll);
        BvLit a = sink.new_atom(), b = sink.new_atom();
        sink.clause(a, b);
        sink.clause(-a, b);
        ASSERT_TRUE(dpll.solve(true));
        dpll.build_model();
        dpll.cancel_until(0);
        EXPECT_EQ(sink.value(b.var(), true), l_True);
        for (BvLit l : {a, b}) {
            lbool m = sink.value(l.var(), true);
            EXPECT_NE(m, l_Undef);
            EXPECT_EQ(sink.value(l.var(), false), mode ? m : dpll.value(l.var())) << mode;
        }
    }
}


// A sink that offers one preset literal as the proxy of one term and keeps
// the clauses it is given.
struct OfferingSink : bv::ClauseSink {
    int atoms = 0;
    const Term_ *proxied = nullptr;
    BvLit proxy;
    std::vector<BvLitList> clauses;
    BvLit new_atom() override { return BvLit::of_var(atoms++); }
    bool get_proxy(const Term_ *t, BvLit *out) override
    {
        if (t != proxied) return false;
        *out = proxy;
        return true;
    }
    void add_clause() override
    {
        clauses.push_back(lits);
        lits.clear();
    }
};

// The AIG bit-blaster writes clauses only when a literal is asked for, and
// its backtrack points undo node labels, not translations.
TEST(AigDriver, LabelsProxiesAndBacktracking)
{
    TermManager mgr;
    mgr.simplification_enabled = false;
    Configuration cfg;
    cfg.theory.bv.bit_blast_mode = 1;
    bv::AigWordClausifier wc(&mgr, &cfg.theory.bv, false);
    EXPECT_FALSE(wc.use_ls);
    const Type *b4 = mgr.get_bv_type(4);
    auto var = [&](const char *n) { return mgr.make_constant(mgr.make_symbol(n, b4)); };
    const Term_ *x = var("x"), *y = var("y");
    OfferingSink sink;

    // Translation alone writes nothing; unlabelled bits read as undefined.
    wc.notify_interface_term(x, &sink);
    EXPECT_TRUE(wc.is_cached(x));
    EXPECT_TRUE(sink.clauses.empty());
    BvLitList bits;
    ASSERT_TRUE(wc.get_bits(x, bits));
    EXPECT_EQ(bits, BvLitList(4, bv::l_undef));
    wc.bit_blast_term(mgr.make_bv_number(5, 4));
    ASSERT_TRUE(wc.get_bits(mgr.make_bv_number(5, 4), bits));
    EXPECT_EQ(bits, (BvLitList{bv::l_true, bv::l_false, bv::l_true, bv::l_false}));
    const Term_ *sum = mgr.make_bv_add(x, y);
    wc.bit_blast_term(sum);
    EXPECT_FALSE(wc.get_bits(sum, bits));  // terms with a hook show no bits

    // A folded atom is a constant; equal and complementary words.
    EXPECT_EQ(wc.bit_blast(mgr.make_equal(x, x), &sink), bv::l_true);
    EXPECT_TRUE(sink.clauses.empty());
    BvLit e(40);
    EXPECT_TRUE(wc.bit_blast_theory_eq(e, x, x, &sink));
    ASSERT_EQ(sink.clauses.size(), 1u);
    EXPECT_EQ(sink.clauses[0], BvLitList{e});
    EXPECT_FALSE(wc.bit_blast_theory_eq(e, x, mgr.make_bv_not(x), &sink));
    EXPECT_EQ(sink.clauses.size(), 1u);

    // A proxy offered for a fresh atom becomes the label of its node.
    const Term_ *lt = mgr.make_bv_ult(x, y);
    sink.proxied = lt;
    sink.proxy = BvLit(50);
    EXPECT_EQ(wc.bit_blast(lt, &sink), BvLit(50));
    size_t n = sink.clauses.size();
    // The node is labelled now: another atom over it is tied to its label.
    sink.proxied = mgr.make_not(mgr.make_not(lt));
    wc.bit_blast_term(sink.proxied);
    sink.proxy = BvLit(60);
    EXPECT_EQ(wc.bit_blast(sink.proxied, &sink), BvLit(60));
    ASSERT_GE(sink.clauses.size(), n + 2);
    EXPECT_EQ(sink.clauses.back(), (BvLitList{BvLit(-60), BvLit(50)}));

    // Labels made inside a backtrack point are undone; the cache stays.
    const Term_ *le = mgr.make_bv_ule(x, mgr.make_bv_number(3, 4));
    wc.push_backtrack_point();
    sink.proxied = nullptr;
    BvLit first = wc.bit_blast(le, &sink);
    wc.pop_backtrack_point();
    EXPECT_TRUE(wc.is_cached(le));
    int atoms = sink.atoms;
    BvLit again = wc.bit_blast(le, &sink);
    EXPECT_NE(again, first);
    EXPECT_GT(sink.atoms, atoms);

    // retract_upto(null) empties the whole cache.
    wc.retract_upto(nullptr);
    EXPECT_FALSE(wc.is_cached(x) || wc.is_cached(le) || wc.is_cached(sum));

    // Mode 2 converts through cuts; no option record means Tseitin.
    cfg.theory.bv.bit_blast_mode = 2;
    EXPECT_TRUE(bv::AigWordClausifier(&mgr, &cfg.theory.bv, false).use_ls);
    EXPECT_FALSE(bv::AigWordClausifier(&mgr, nullptr, false).use_ls);
}

// Fresh copies of a term's bits are tied to it by one unit clause; bits
// given to an uncached leaf become its labels, and bits given to labelled
// bits are tied to them by two clauses each; retraction stops at the term,
// whose sub-terms stand after it on the trail; an unknown leaf is refused.
TEST(AigDriver, FreshBitsAdoptedBitsRetractionAndRefusal)
{
    TermManager mgr;
    mgr.simplification_enabled = false;
    bv::AigWordClausifier wc(&mgr, nullptr, false);
    const Type *b2 = mgr.get_bv_type(2);
    auto var = [&](const char *n) { return mgr.make_constant(mgr.make_symbol(n, b2)); };
    const Term_ *z = var("z"), *a = var("a"), *b = var("b"), *y = var("y");
    OfferingSink sink;

    wc.bit_blast_term(z);
    BvLitList fresh;
    ASSERT_TRUE(wc.make_bits(z, fresh, &sink));
    ASSERT_EQ(fresh.size(), 2u);
    EXPECT_NE(fresh[0], bv::l_undef);
    EXPECT_NE(fresh[1], bv::l_undef);
    ASSERT_FALSE(sink.clauses.empty());
    EXPECT_EQ(sink.clauses.back().size(), 1u);

    const BvLitList given{BvLit(70), BvLit(-71)};
    size_t before = sink.clauses.size();
    wc.set_bits(y, &sink, given);
    EXPECT_EQ(sink.clauses.size(), before);
    BvLitList got;
    ASSERT_TRUE(wc.get_bits(y, got));
    EXPECT_EQ(got, given);
    wc.set_bits(y, &sink, BvLitList{BvLit(80), BvLit(81)});
    ASSERT_EQ(sink.clauses.size(), before + 4);
    EXPECT_EQ(sink.clauses[before], (BvLitList{BvLit(-70), BvLit(80)}));
    EXPECT_EQ(sink.clauses[before + 1], (BvLitList{BvLit(70), BvLit(-80)}));

    const Term_ *sum = mgr.make_bv_add(a, b);
    wc.bit_blast_term(sum);
    wc.retract_upto(sum);
    EXPECT_FALSE(wc.is_cached(sum) || wc.is_cached(a) || wc.is_cached(b));
    EXPECT_TRUE(wc.is_cached(z) && wc.is_cached(y));

    const Term_ *arr = mgr.make_constant(mgr.make_symbol("m", mgr.get_array_type(b2, b2)));
    try {
        wc.bit_blast_term(arr);
        FAIL() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(std::string(e.what()), "not supported! " + arr->to_shallow_str());
    }
    EXPECT_FALSE(wc.is_cached(arr));
}

// The AIG word circuits fold in the graph: equal or complementary words,
// comparisons of a word with itself, the same comparison built twice.
TEST(AigDriver, WordCircuitsFoldInTheGraph)
{
    TermManager mgr;
    bv::AigWordClausifier wc(&mgr, nullptr, false);
    bv::AigList a(4), na(4);
    for (size_t i = 0; i < 4; ++i) {
        a[i] = wc.fresh();
        na[i] = AigManager::aig_not(a[i]);
    }
    const AigManager::Edge T = wc.aig.aig_true(), F = wc.aig.aig_false();
    size_t nodes = wc.aig.num_nodes();
    auto one = [&](bv::AigList *l) {
        AigManager::Edge e = (*l)[0];
        wc.aiglist_pool().release(l);
        return e;
    };
    EXPECT_EQ(one(wc.word_equal(a, a)), T);
    EXPECT_EQ(one(wc.word_equal(a, na)), F);
    EXPECT_EQ(one(wc.word_ult(a, a)), F);
    EXPECT_EQ(one(wc.word_ule(a, a)), T);
    EXPECT_EQ(wc.aig.num_nodes(), nodes);
    AigManager::Edge lt = one(wc.word_ult(a, na));
    nodes = wc.aig.num_nodes();
    EXPECT_EQ(one(wc.word_ult(a, na)), lt);
    EXPECT_EQ(wc.aig.num_nodes(), nodes);
    bv::AigList zero(4, F);
    bv::AigList *n0 = wc.word_neg(zero);
    EXPECT_EQ(*n0, zero);
    wc.aiglist_pool().release(n0);
    bv::AigList *sum = wc.word_add(a, zero);
    EXPECT_EQ(*sum, a);
    wc.aiglist_pool().release(sum);
    EXPECT_EQ(wc.fp_rounding(IEEEFloat::ROUND_PLUS_INF), (bv::AigList{F, T}));
}

// Hooks of the AIG bit-blaster: a quotient and a remainder of the same
// operands request the same divider gates; multiplication by the numerals
// 0 and 1 builds nothing; a rounding-mode leaf without a hub gets two fresh
// inputs and is handed out once by get_new_fp_terms, which otherwise leaves
// its argument alone.
TEST(AigDriver, HookSharingAndRoundingModeLeaves)
{
    TermManager mgr;
    mgr.simplification_enabled = false;
    Configuration cfg;
    bv::AigWordClausifier wc(&mgr, &cfg.theory.bv, false);
    const Type *b4 = mgr.get_bv_type(4);
    const Term_ *x = mgr.make_constant(mgr.make_symbol("x", b4));
    const Term_ *y = mgr.make_constant(mgr.make_symbol("y", b4));
    const AigManager::Edge F = wc.aig.aig_false();

    wc.bit_blast_term(mgr.make_bv_udiv(x, y));
    size_t nodes = wc.aig.num_nodes();
    wc.bit_blast_term(mgr.make_bv_urem(x, y));
    EXPECT_EQ(wc.aig.num_nodes(), nodes);

    const bv::AigList xbits = *wc.bit_blast_term(x);
    nodes = wc.aig.num_nodes();
    EXPECT_EQ(*wc.bit_blast_term(mgr.make_bv_mul(mgr.make_bv_number(0, 4), x)), bv::AigList(4, F));
    EXPECT_EQ(*wc.bit_blast_term(mgr.make_bv_mul(mgr.make_bv_number(1, 4), x)), xbits);
    EXPECT_EQ(wc.aig.num_nodes(), nodes);

    std::vector<const Term_ *> out{x};
    EXPECT_FALSE(wc.get_new_fp_terms(out));
    EXPECT_EQ(out, std::vector<const Term_ *>{x});
    const Term_ *r = mgr.make_constant(mgr.make_symbol("r", mgr.get_fprounding_type()));
    bv::AigList rbits = *wc.bit_blast_term(r);
    ASSERT_EQ(rbits.size(), 2u);
    EXPECT_NE(rbits[0], rbits[1]);
    for (AigManager::Edge b : rbits) EXPECT_TRUE(AigManager::is_input(AigManager::node_of(b)) && b != F && b != wc.aig.aig_true());
    EXPECT_EQ(*wc.bit_blast_term(mgr.make_fprounding_plus_inf()), (bv::AigList{F, wc.aig.aig_true()}));
    ASSERT_TRUE(wc.get_new_fp_terms(out));
    EXPECT_EQ(out, std::vector<const Term_ *>{r});
    EXPECT_FALSE(wc.get_new_fp_terms(out));
}

} // namespace
} // namespace trux

// The interval floating-point engine (theory.fp.mode 2) against the eager
// bit-blasting engine and z3 on random floating-point formulas: the same
// answer wherever the interval engine answers within its time limit, and
// every satisfiable answer's model makes the formula true. Also a few
// scripts: rounding-mode variables, NaN and signed zeros in models.
#include "smt/api/environment.h"
#include "smt/solver/smtlib2runner.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/terminationtest.h"
#include "tests/smt/cpu_stop.h"
#include "tests/smt/logged_check.h"
#include "tests/smt/termsimplifications/termoracle.h"

#include <gtest/gtest.h>
#include "campaign.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>

namespace trux {
namespace {

std::string run_script(const std::string &s, int mode)
{
    Configuration cfg;
    cfg.theory.fp.mode = mode;
    std::ostringstream out;
    SmtLib2Runner r(out, 30, &cfg);
    std::istringstream in(s);
    r.run_script(in);
    return out.str();
}

TEST(FpAcdcl, ScriptsAnswerLikeBitBlasting)
{
    const std::string head = "(set-option :produce-models true)\n(set-logic QF_FP)\n"
                             "(declare-fun x () (_ FloatingPoint 8 24))\n(declare-fun y () (_ FloatingPoint 8 24))\n"
                             "(declare-fun r () RoundingMode)\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        // A rounding-mode variable: only rounding up makes 1 + 2^-30 exceed 1.
        {"(assert (fp.gt (fp.add r ((_ to_fp 8 24) RNE 1.0) ((_ to_fp 8 24) RNE 0.000000000931322574615478515625)) "
         "((_ to_fp 8 24) RNE 1.0)))\n(check-sat)\n(get-value (r))\n",
         "sat\n((r RTP))\n"},
        {"(assert (fp.isNaN x))\n(assert (= y (fp.add RNE x x)))\n(check-sat)\n(get-value ((fp.isNaN y)))\n",
         "sat\n(((fp.isNaN y) true))\n"},
        // These two need the projections of fp.abs and fp.sqrt: with their
        // results as free leaves neither is decided within the time limit.
        {"(assert (fp.isInfinite (fp.mul RNE x y)))\n(assert (fp.lt (fp.abs x) ((_ to_fp 8 24) RNE 2.0)))\n"
         "(assert (fp.lt (fp.abs y) ((_ to_fp 8 24) RNE 2.0)))\n(check-sat)\n",
         "unsat\n"},
        {"(assert (= (fp.sqrt RNE x) ((_ to_fp 8 24) RNE 3.0)))\n(check-sat)\n(get-value (x))\n",
         "sat\n((x (fp #b0 #b10000010 #b00100000000000000000000)))\n"},
        // Interval narrowing alone would step through every value here.
        {"(assert (fp.lt x y))\n(assert (fp.lt y x))\n(check-sat)\n", "unsat\n"},
        {"(declare-fun z () (_ FloatingPoint 8 24))\n(assert (fp.lt x y))\n(assert (fp.leq y z))\n"
         "(assert (fp.eq z x))\n(check-sat)\n",
         "unsat\n"},
        {"(assert (fp.leq x y))\n(assert (fp.leq y x))\n(assert (not (= x y)))\n(check-sat)\n", "sat\n"},
        // An if-then-else over floats is a variable tied to its branches.
        {"(declare-fun c () Bool)\n(assert (fp.lt x ((_ to_fp 8 24) RNE 1.0)))\n"
         "(assert (fp.gt y ((_ to_fp 8 24) RNE 2.0)))\n(assert (fp.eq (ite c x y) (fp.add RNE x ((_ to_fp 8 24) RNE 1.0))))\n"
         "(assert (fp.gt x ((_ to_fp 8 24) RNE (- 10.0))))\n(check-sat)\n",
         "unsat\n"},
        {"(declare-fun c () Bool)\n(assert (fp.lt x ((_ to_fp 8 24) RNE 1.0)))\n"
         "(assert (fp.eq (ite c x y) (fp.add RNE x ((_ to_fp 8 24) RNE 1.0))))\n(check-sat)\n(get-value (c))\n",
         "sat\n((c false))\n"},
        // Only the two signed zeros are fp.eq without being identical.
        {"(assert (fp.eq x y))\n(assert (not (= x y)))\n(check-sat)\n(get-value ((fp.isZero x)))\n",
         "sat\n(((fp.isZero x) true))\n"},
        // The case split of a rounding-mode variable made inside a frame
        // goes with the frame; the checks after it split again.
        {"(assert (fp.eq (fp.add r x x) ((_ to_fp 8 24) RNE 2.0)))\n(push 1)\n(check-sat)\n(pop 1)\n(check-sat)\n"
         "(assert (fp.eq x ((_ to_fp 8 24) RNE 1.0)))\n(check-sat)\n",
         "sat\nsat\nsat\n"},
        {"(assert (fp.gt (fp.add r ((_ to_fp 8 24) RNE 1.0) ((_ to_fp 8 24) RNE 0.000000000931322574615478515625)) "
         "((_ to_fp 8 24) RNE 1.0)))\n(push 1)\n(check-sat)\n(pop 1)\n(push 1)\n(assert (not (= r RTP)))\n"
         "(check-sat)\n(pop 1)\n(check-sat)\n(get-value (r))\n",
         "sat\nunsat\nsat\n((r RTP))\n"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(run_script(head + c.first, 2), c.second) << c.first;
        EXPECT_EQ(run_script(head + c.first, 1), c.second) << c.first;
    }
}

// Bounds at the two infinities: the value past +infinity and the one
// before -infinity are no floats (the next patterns are NaNs), so a step
// across an infinity leaves the interval empty or keeps just NaN. Each
// answer is z3's.
TEST(FpAcdcl, BoundsAtInfinityKeepNaNApart)
{
    const std::string head = "(set-logic QF_FP)\n(declare-fun x () (_ FloatingPoint 8 24))\n"
                             "(declare-fun y () (_ FloatingPoint 8 24))\n(declare-fun w () (_ FloatingPoint 11 53))\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        // x is NaN or -infinity, and not -infinity: NaN is left.
        {"(assert (not (fp.gt x (_ -oo 8 24))))\n(assert (not (= x (_ -oo 8 24))))\n", "sat\n"},
        {"(assert (not (fp.gt x (_ -oo 8 24))))\n(assert (not (fp.eq x (_ -oo 8 24))))\n", "sat\n"},
        {"(assert (not (fp.gt x (_ -oo 8 24))))\n(assert (not (= x (_ -oo 8 24))))\n(assert (not (fp.isNaN x)))\n",
         "unsat\n"},
        // Only NaN makes x and y unordered.
        {"(declare-fun s () (_ FloatingPoint 3 3))\n(declare-fun t () (_ FloatingPoint 3 3))\n"
         "(assert (not (fp.lt s t)))\n(assert (not (fp.geq s t)))\n(assert (not (fp.isNaN t)))\n",
         "sat\n"},
        // A narrowing to single precision of a double above 1: any double
        // above 1 up to +infinity qualifies.
        {"(assert (= x ((_ to_fp 8 24) RNE w)))\n(assert (fp.gt x ((_ to_fp 8 24) RNE 1.0)))\n"
         "(assert (not (fp.isNaN w)))\n",
         "sat\n"},
        {"(assert (= x ((_ to_fp 8 24) RNE w)))\n(assert (fp.lt x ((_ to_fp 8 24) RNE (- 1.0))))\n"
         "(assert (not (fp.isNaN w)))\n",
         "sat\n"},
        {"(assert (= x ((_ to_fp 8 24) RNE w)))\n(assert (fp.isInfinite x))\n(assert (fp.isNaN w))\n", "unsat\n"},
    };
    for (int g = 0; g < 4; ++g)
        for (const auto &c : cases) {
            Configuration cfg;
            cfg.theory.fp.mode = 2;
            cfg.theory.fp.acdcl_conflict_generalization = g;
            std::ostringstream out;
            SmtLib2Runner r(out, 30, &cfg);
            std::istringstream in(head + c.first + "(check-sat)\n");
            r.run_script(in);
            EXPECT_EQ(out.str(), c.second) << "generalization " << g << "\n" << c.first;
        }
}

// The final check evaluates fp.min/fp.max of two zeros of opposite sign,
// which the term simplifier leaves open, by the configured semantics: the
// maximum is never below its first argument, and it is -0 only where the
// semantics may pick the negative zero (the first or the second argument).
TEST(FpAcdcl, MinMaxOfOppositeZerosByTheirSemantics)
{
    const std::string head = "(set-option :produce-models true)\n(declare-fun x () (_ FloatingPoint 3 3))\n"
                             "(declare-fun y () (_ FloatingPoint 3 3))\n";
    const std::string below = "(assert (not (fp.isNaN x)))\n(assert (not (fp.isNaN y)))\n"
                              "(assert (fp.lt (fp.max x y) x))\n(check-sat)\n";
    const std::string negative = "(assert (fp.isZero x))\n(assert (fp.isZero y))\n(assert (not (= x y)))\n"
                                 "(assert (= (fp.max x y) (_ -zero 3 3)))\n(check-sat)\n"
                                 "(get-value (x (fp.min x y)))\n";
    const struct {
        int minmax;
        const std::string &script;
        const char *expected;
    } cases[] = {
        {1, below, "unsat\n"},
        {0, negative, "unsat\n"},
        {1, negative, "unsat\n"},
        {2, negative, "sat\n((x (fp #b1 #b000 #b00)) ((fp.min x y) (fp #b1 #b000 #b00)))\n"},
        {3, negative, "sat\n((x (fp #b0 #b000 #b00)) ((fp.min x y) (fp #b1 #b000 #b00)))\n"},
    };
    for (const auto &k : cases) {
        Configuration cfg;
        cfg.theory.fp.mode = 2;
        cfg.theory.fp.minmax_zero_mode = k.minmax;
        std::ostringstream out;
        SmtLib2Runner r(out, 30, &cfg);
        std::istringstream in(head + k.script);
        r.run_script(in);
        // An unsatisfiable answer is followed by the get-value error.
        EXPECT_EQ(out.str().rfind(k.expected, 0), 0u) << "minmax_zero_mode " << k.minmax << "\n" << k.script << out.str();
    }
}

// The literals enter the search by kind (a positive equality before an
// ordering, whatever their assignment order), and a conflict is traced
// with its literals.
// What the engine cannot read is refused, never answered: the sign
// classifiers have no projections, and a conversion from a bit-vector would
// be a free leaf that nothing ties to the bit-vector's value (the second
// script is unsatisfiable: b is 0 or 1); so would the reinterpretation of
// bit-vector terms as a float, (fp s e m) or (_ to_fp e s) of one
// bit-vector.
TEST(FpAcdcl, UnreadableAtomsAreRefused)
{
    const struct {
        const char *script, *error;
    } cases[] = {
        {"(declare-fun x () (_ FloatingPoint 8 24))\n(assert (fp.isNegative x))\n(check-sat)\n",
         "(error \"unsupported operation: 68"},
        {"(declare-fun x () (_ FloatingPoint 8 24))\n(assert (not (fp.isPositive x)))\n(check-sat)\n",
         "(error \"unsupported operation: 69"},
        {"(declare-fun b () (_ BitVec 8))\n(assert (bvult b #x02))\n"
         "(assert (fp.gt ((_ to_fp_unsigned 3 5) RNE b) ((_ to_fp 3 5) RNE 4.0)))\n(check-sat)\n",
         "(error \"the interval floating-point engine does not reason about"},
        // An fp term over bit-vector variables is the reinterpretation of
        // their concatenation: walked through, it reached the search and
        // only the model evaluation stopped on it.
        {"(declare-fun b () (_ BitVec 1))\n(declare-fun d () (_ BitVec 3))\n"
         "(declare-fun y () (_ FloatingPoint 3 4))\n(assert (fp.gt (fp b #b000 d) y))\n"
         "(assert (fp.gt y (fp #b0 #b000 #b001)))\n(check-sat)\n",
         "(error \"the interval floating-point engine does not reason about"},
        {"(declare-fun v () (_ BitVec 8))\n(assert (fp.isNaN (fp.abs ((_ to_fp 3 5) v))))\n(check-sat)\n",
         "(error \"the interval floating-point engine does not reason about"},
    };
    for (const auto &k : cases) {
        std::string out = run_script(k.script, 2);
        EXPECT_EQ(out.rfind(k.error, 0), 0u) << k.script << out;
    }
}

TEST(FpAcdcl, ConstraintOrderAndConflictTrace)
{
    Configuration cfg;
    cfg.theory.fp.mode = 2;
    cfg.verbosity = 4;
    cfg.debug.log_sections = {"FP", "ACDCL"};
    std::string text;
    EXPECT_EQ(zelk_test::logged_check(cfg,
                                      "(declare-fun x () (_ FloatingPoint 3 5))(declare-fun y () (_ FloatingPoint 3 5))"
                                      "(declare-fun c () Bool)"
                                      "(assert (fp.isZero x))(assert (fp.isNaN y))(assert (or (= x y) c))",
                                      text),
              1);
    const size_t eq = text.find("ACDCL - added constraint: C[ (`=_");
    const size_t lt = text.find("ACDCL - added constraint: C[ (`fpiszero");
    ASSERT_NE(eq, std::string::npos) << text.substr(0, 2000);
    ASSERT_NE(lt, std::string::npos) << text.substr(0, 2000);
    EXPECT_LT(eq, lt) << text.substr(0, 2000);
    EXPECT_NE(text.find("FP - conflict: [ "), std::string::npos) << text.substr(0, 2000);
    // The section prefix is written once.
    const size_t twice = text.find("FP - FP - ");
    EXPECT_EQ(twice, std::string::npos) << text.substr(twice == std::string::npos ? 0 : twice, 200);
    EXPECT_EQ(text.find("FP - tell_atom"), std::string::npos);
}

const Term_ *rounding(TermManager &m, std::mt19937 &rng, const Term_ *rm_var)
{
    switch (rng() % 5) {
    case 0: return m.make_fprounding_even();
    case 1: return m.make_fprounding_zero();
    case 2: return m.make_fprounding_plus_inf();
    case 3: return m.make_fprounding_minus_inf();
    default: return rm_var;
    }
}

// A unary function over Float(3,5) and an array of them indexed by two
// integer variables, read as opaque values.
struct Opaque {
    const Symbol *fun = nullptr;
    const Term_ *arr = nullptr;
    const Term_ *index[2] = {nullptr, nullptr};
};

const Term_ *fp_term(TermManager &m, std::mt19937 &rng, const std::vector<const Term_ *> &vars, const Term_ *rmv,
                     int depth, const Opaque *op = nullptr)
{
    if (depth == 0 || rng() % 4 == 0) {
        if (rng() % 5 == 0) return m.make_fp_bits_number(QNumber(static_cast<long>(rng() % 512)), 3, 5);
        return vars[rng() % vars.size()];
    }
    auto sub = [&]() { return fp_term(m, rng, vars, rmv, depth - 1, op); };
    if (op && rng() % 6 == 0)
        return rng() % 2 ? m.make_term(op->fun, {sub()}) : m.make_array_read(op->arr, op->index[rng() % 2]);
    switch (rng() % 10) {
    case 9: return m.make_term_ite(m.make_fp_lt(sub(), sub()), sub(), sub());
    case 0: return m.make_fp_add(rounding(m, rng, rmv), sub(), sub());
    case 1: return m.make_fp_sub(rounding(m, rng, rmv), sub(), sub());
    case 2: return m.make_fp_mul(rounding(m, rng, rmv), sub(), sub());
    case 3: return m.make_fp_div(rounding(m, rng, rmv), sub(), sub());
    case 4: return m.make_fp_sqrt(rounding(m, rng, rmv), sub());
    case 5: return m.make_fp_round_to_int(rounding(m, rng, rmv), sub());
    case 6: return m.make_fp_neg(sub());
    case 7: return m.make_fp_abs(sub());
    default: return m.make_fp_cast(3, 5, rounding(m, rng, rmv), m.make_fp_cast(2, 3, rounding(m, rng, rmv), sub()));
    }
}

const Term_ *fp_atom(TermManager &m, std::mt19937 &rng, const std::vector<const Term_ *> &vars, const Term_ *rmv,
                     const Opaque *op = nullptr)
{
    const Term_ *a = fp_term(m, rng, vars, rmv, 2, op), *b = fp_term(m, rng, vars, rmv, 2, op);
    // The interval engine refuses the sign classifiers.
    switch (rng() % 9) {
    case 0: return m.make_fp_lt(a, b);
    case 1: return m.make_fp_le(a, b);
    case 2: return m.make_fp_equal(a, b);
    case 3: return m.make_equal(a, b);
    case 4: return m.make_fp_isnan(a);
    case 5: return m.make_fp_isinf(a);
    case 6: return m.make_fp_issubnormal(a);
    case 7: return m.make_fp_isnormal(a);
    default: return m.make_fp_iszero(a);
    }
}

const Term_ *boolean_combination(TermManager &m, std::mt19937 &rng, const std::vector<const Term_ *> &atoms)
{
    auto lit = [&]() {
        const Term_ *a = atoms[rng() % atoms.size()];
        return rng() % 2 ? m.make_not(a) : a;
    };
    const Term_ *f = m.make_or(lit(), lit());
    for (int k = 0; k < 4; ++k) f = m.make_and(f, rng() % 3 ? m.make_or(lit(), lit()) : lit());
    return f;
}

struct Tally {
    int agree = 0, unknown = 0, refused = 0;
};

// Returns the counts; fails on any disagreement or bad model.
// With `opaque`, floats are also read through a function and an array;
// bit-blasting does not take integer-indexed arrays of floats, so those
// rounds are compared with z3 alone, and the interval engine refuses a
// float that it shares with the equality or array solver ("unimplemented").
Tally differential(int rounds, unsigned seed, double limit_s, bool opaque = false)
{
    Tally tally;
    std::mt19937 rng(seed);
    testing::Z3Batch z3;
    std::vector<std::string> interval, blasted;
    for (int round = 0; round < rounds; ++round) {
        Configuration ci, cb;
        ci.model_generation = cb.model_generation = true;
        ci.theory.fp.mode = 2;
        Environment ei(&ci, false), eb(&cb, false);
        TermManager &m = *ei.get_term_manager();
        std::vector<const Term_ *> vars;
        for (int i = 0; i < 3; ++i)
            vars.push_back(m.make_constant(m.make_symbol("f" + std::to_string(i), m.get_fp_type(3, 5))));
        const Term_ *rmv = m.make_constant(m.make_symbol("r", m.get_fprounding_type()));
        std::vector<const Term_ *> atoms;
        Opaque op;
        if (opaque) {
            const Type *f = m.get_fp_type(3, 5);
            op.fun = m.make_symbol("g", m.get_function_type({f}, f));
            op.arr = m.make_constant(m.make_symbol("arr", m.get_array_type(m.int_type, f)));
            op.index[0] = m.make_constant(m.make_symbol("i0", m.int_type));
            op.index[1] = m.make_constant(m.make_symbol("i1", m.int_type));
        }
        for (int i = 0; i < 4; ++i) atoms.push_back(fp_atom(m, rng, vars, rmv, opaque ? &op : nullptr));
        const Term_ *phi = boolean_combination(m, rng, atoms);
        if (testing::Z3Batch::available()) z3.add_check(m, phi, "round " + std::to_string(round));
        zelk_test::CpuStop deadline(limit_s);
        ei.set_termination_test(&deadline);
        std::string a = "unknown";
        try {
            ei.assert_formula(phi);
            int r = ei.check();
            a = r == 1 ? "sat" : r == 0 ? "unsat" : "unknown";
        } catch (TerminationTest::terminated &) {
        } catch (const Exception &e) {
            if (opaque && std::string(e.what()).find("unimplemented") != std::string::npos)
                a = "refused";
            else
                ADD_FAILURE() << "round " << round << ": " << e.what() << "\n" << outterm{&m, phi};
        }
        std::string b = "unknown";
        try {
            eb.assert_formula(eb.get_term_manager()->copy_term(&m, phi));
            int rb = eb.check();
            b = rb == 1 ? "sat" : rb == 0 ? "unsat" : "unknown";
        } catch (const Exception &) {
            if (!opaque) throw;
        }
        bool model_holds = true;
        if (a == "sat") {
            try {
                model_holds = ei.get_model_value(phi) == m.true_term;
            } catch (const Exception &e) {
                ADD_FAILURE() << "round " << round << ": " << e.what() << "\n" << outterm{&m, phi};
            }
        }
        if (!model_holds) {
            std::ostringstream why;
            std::vector<std::pair<const Term_ *, const Term_ *>> mdl;
            ei.get_model(mdl);
            why << outterm{&m, phi} << "\n";
            for (auto &p : mdl) why << outterm{&m, p.first} << " := " << outterm{&m, p.second} << "\n";
            ADD_FAILURE() << "round " << round << ": the interval engine's model falsifies the formula\n" << why.str();
        }
        if (a != "unknown" && a != "refused" && b != "unknown") {
            EXPECT_EQ(a, b) << "round " << round << ": " << outterm{&m, phi};
        }
        interval.push_back(a);
        blasted.push_back(b);
    }
    std::vector<std::string> want;
    if (testing::Z3Batch::available()) want = z3.run_answers(opaque ? 10.0 : 120.0);
    for (int i = 0; i < rounds; ++i) {
        if (!want.empty() && (want[i] == "sat" || want[i] == "unsat")) {
            if (blasted[i] != "unknown" || !opaque) {
                EXPECT_EQ(blasted[i], want[i]) << "bit-blasting, round " << i;
            }
            if (interval[i] != "unknown" && interval[i] != "refused") {
                EXPECT_EQ(interval[i], want[i]) << "intervals, round " << i;
            }
        }
        if (interval[i] == "refused")
            ++tally.refused;
        else if (interval[i] == "unknown")
            ++tally.unknown;
        else
            ++tally.agree;
    }
    return tally;
}

// TRUX_FPACDCL_ROUNDS and TRUX_FPACDCL_SEED make a longer campaign.
TEST(FpAcdcl, RandomFormulasAgreeWithBitBlastingAndZ3)
{
    const char *r = std::getenv("TRUX_FPACDCL_ROUNDS"), *s = std::getenv("TRUX_FPACDCL_SEED");
    int rounds = r ? std::atoi(r) : zelk_test::campaign_rounds(4, 60);
    Tally t = differential(rounds, s ? static_cast<unsigned>(std::atoi(s)) : 4242, 2.0);
    std::cout << "interval engine: " << t.agree << " answered, " << t.unknown << " unknown at the time limit\n";
    // Interval search is incomplete in practice: some formulas run out of
    // time, but most are answered.
    EXPECT_GT(t.agree, rounds / 2) << t.unknown << " unknown";
}

// Floats read through an uninterpreted function or an array are shared
// with the equality or array solver: the interval engine refuses them, and
// answers like z3 where the formula keeps no such float.
TEST(FpAcdcl, RandomFormulasWithFunctionsAndArraysAreRefusedOrAgreeWithZ3)
{
    const char *r = std::getenv("TRUX_FPACDCL_ROUNDS"), *s = std::getenv("TRUX_FPACDCL_SEED");
    int rounds = r ? std::atoi(r) : zelk_test::campaign_rounds(4, 40);
    Tally t = differential(rounds, s ? static_cast<unsigned>(std::atoi(s)) : 977, 2.0, true);
    std::cout << "interval engine: " << t.agree << " answered, " << t.refused << " refused, " << t.unknown
              << " unknown at the time limit\n";
    EXPECT_GT(t.refused, 0);
}


// The public floating-point files (with bit-vectors and reals too) through
// the script runner with the interval engine: every answer is the
// manifest's reference, and every model makes each assertion true.
TEST(FpAcdcl, PublicFilesAnswerAsTheReferenceWithCheckedModels)
{
    const std::string root = "/work/shared/bench-data/smtlib/";
    std::ifstream manifest(root + "MANIFEST.tsv");
    if (!manifest) GTEST_SKIP() << "bench data not installed";
    std::string line;
    std::getline(manifest, line);
    int files = 0, answered = 0, picked = 0;
    while (std::getline(manifest, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string x;
        while (std::getline(ss, x, '\t')) f.push_back(x);
        if (f.size() < 11 || f[1].find("FP") == std::string::npos) continue;
        if (!zelk_test::campaign_pick(picked, 4)) continue;
        ++files;
        Configuration cfg;
        cfg.theory.fp.mode = 2;
        std::ifstream in(root + f[0]);
        std::ostringstream out;
        SmtLib2Runner r(out, 10, &cfg);
        r.run_script(in);
        std::string got = out.str();
        if (!got.empty() && got.back() == '\n') got.pop_back();
        if (got == "unknown") continue;
        ++answered;
        EXPECT_EQ(got, f[10]) << f[0];
        if (got != "sat") continue;
        std::vector<const Term_ *> fs;
        Environment &env = r.environment();
        env.get_asserted_formulas(fs);
        for (const Term_ *a : fs)
            EXPECT_EQ(env.get_model_value(a), env.get_term_manager()->true_term) << f[0] << ": assertion false";
    }
    std::cout << files << " files, " << answered << " answered by the interval engine\n";
    EXPECT_GE(answered, files - 4);
}

} // namespace
} // namespace trux

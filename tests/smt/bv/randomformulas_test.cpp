// Random bit-vector and floating-point formulas through a solver
// environment with each engine (eager with the AIG and the direct-CNF
// bit-blaster, lazy): every engine gives z3's answer, and each satisfiable
// answer's model makes the formula true when evaluated. Operators whose
// results SMT-LIB leaves unspecified on some inputs (fp.min/fp.max of
// opposite zeros, conversions to bit-vectors out of range) are left out.
#include "smt/api/environment.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "tests/smt/termsimplifications/termoracle.h"

#include <gtest/gtest.h>
#include "campaign.h"

#include <random>
#include <sstream>

namespace trux {
namespace {

// apply edits a default configuration before the environment is built from it. It is a plain
// function pointer, so the lambdas in the table cannot capture anything.
struct Engine {
    const char *name;
    void (*apply)(Configuration &);
};

// Order and names count: entry 0 supplies the term manager in which formulas are built and the
// count of satisfiable rounds, and run_family finds the engine to leave out of mixed rounds by the
// name "lazy".
const Engine engines[] = {
    {"eager AIG", [](Configuration &) {}},
    {"eager direct", [](Configuration &c) {
         c.theory.bv.bit_blast_mode = 0;
         c.theory.fp.bv.bit_blast_mode = 0;
     }},
    {"eager AIG Tseitin", [](Configuration &c) { c.theory.fp.bv.bit_blast_mode = 1; }},
    {"lazy", [](Configuration &c) {
         c.theory.bv.eager = false;
         c.theory.fp.mode = 0;
         c.theory.fp.bv_combination_enabled = false;
     }},
};

// A random bit-vector term of width w over the variables.
const Term_ *bv_term(TermManager &m, std::mt19937 &rng, const std::vector<const Term_ *> &vars, unsigned long w,
                     int depth)
{
    // Depth 0 forces a leaf, which ends the recursion; above it about a quarter of the calls stop
    // early. A leaf is a random number one time in four, else an entry of vars, which must be
    // non-empty and hold terms of width w.
    if (depth == 0 || rng() % 4 == 0) {
        if (rng() % 4 == 0) return m.make_bv_number(QNumber(static_cast<long>(rng() % (1UL << w))), w);
        return vars[rng() % vars.size()];
    }
    // sub() returns width w again, so operators nest freely. C++ leaves the evaluation order of
    // two sub() arguments open, so the formulas of one seed can differ between compilers.
    auto sub = [&]() { return bv_term(m, rng, vars, w, depth - 1); };
    switch (rng() % 19) {
    case 0: return m.make_bv_add(sub(), sub());
    case 1: return m.make_bv_sub(sub(), sub());
    case 2: return m.make_bv_mul(sub(), sub());
    case 3: return m.make_bv_udiv(sub(), sub());
    case 4: return m.make_bv_urem(sub(), sub());
    case 5: return m.make_bv_sdiv(sub(), sub());
    case 6: return m.make_bv_srem(sub(), sub());
    case 7: return m.make_bv_and(sub(), sub());
    case 8: return m.make_bv_or(sub(), sub());
    case 9: return m.make_bv_xor(sub(), sub());
    case 10: return m.make_bv_not(sub());
    case 11: return m.make_bv_neg(sub());
    case 12: return m.make_bv_lshl(sub(), sub());
    case 13: return m.make_bv_lshr(sub(), sub());
    case 14: return m.make_bv_ashr(sub(), sub());
    case 15: return m.make_bv_rotate_left(rng() % w, sub());
    // k lies in 1 to w - 1, so both slices are non-empty and their widths k and w - k add up to w:
    // w = 8 with k = 3 joins 3 bits and 5 bits. Width 1 has no such cut, and rng() % (w - 1) would
    // divide by zero, hence the rotation.
    case 16: {
        if (w < 2) return m.make_bv_rotate_right(rng() % w, sub());
        unsigned long k = 1 + rng() % (w - 1);
        return m.make_bv_concat(m.make_bv_extract(k - 1, 0, sub()), m.make_bv_extract(w - 1, k, sub()));
    }
    case 17: return m.make_term_ite(m.make_bv_ult(sub(), sub()), sub(), sub());
    // Widens to w + 2 bits and cuts back to the low w, so the result has the width callers expect
    // and the value of the operand.
    default: return m.make_bv_extract(w - 1, 0, m.make_bv_sign_extend(2, sub()));
    }
}

const Term_ *bv_atom(TermManager &m, std::mt19937 &rng, const std::vector<const Term_ *> &vars, unsigned long w)
{
    const Term_ *a = bv_term(m, rng, vars, w, 3), *b = bv_term(m, rng, vars, w, 3);
    switch (rng() % 6) {
    case 0: return m.make_bv_ult(a, b);
    case 1: return m.make_bv_ule(a, b);
    case 2: return m.make_bv_slt(a, b);
    case 3: return m.make_bv_sle(a, b);
    // The comparison gives a one-bit vector, not a truth value; equating it with 1 makes it an
    // atom.
    case 4: return m.make_equal(m.make_bv_comp(a, b), m.make_bv_number(1, 1));
    default: return m.make_equal(a, b);
    }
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

const Term_ *fp_term(TermManager &m, std::mt19937 &rng, const std::vector<const Term_ *> &vars, const Term_ *rmv,
                     const Term_ *bvv, int depth)
{
    if (depth == 0 || rng() % 4 == 0) {
        // 512 is 2^(1+3+5), so every bit pattern of the format can occur, zeros, subnormals,
        // infinities and NaNs included.
        if (rng() % 5 == 0) return m.make_fp_bits_number(QNumber(static_cast<long>(rng() % 512)), 3, 5);
        return vars[rng() % vars.size()];
    }
    auto sub = [&]() { return fp_term(m, rng, vars, rmv, bvv, depth - 1); };
    switch (rng() % 11) {
    case 0: return m.make_fp_add(rounding(m, rng, rmv), sub(), sub());
    case 1: return m.make_fp_sub(rounding(m, rng, rmv), sub(), sub());
    case 2: return m.make_fp_mul(rounding(m, rng, rmv), sub(), sub());
    case 3: return m.make_fp_div(rounding(m, rng, rmv), sub(), sub());
    case 4: return m.make_fp_sqrt(rounding(m, rng, rmv), sub());
    case 5: return m.make_fp_round_to_int(rounding(m, rng, rmv), sub());
    case 6: return m.make_fp_neg(sub());
    case 7: return m.make_fp_abs(sub());
    // Rounds to the narrower (2,3), where bits can be lost or the value overflow, then returns to
    // (3,5) so that the term fits its siblings. The two rounding modes are drawn separately.
    case 8: return m.make_fp_cast(3, 5, rounding(m, rng, rmv), m.make_fp_cast(2, 3, rounding(m, rng, rmv), sub()));
    case 9: return m.make_fp_from_sbv(3, 5, rounding(m, rng, rmv), bvv);
    default: return m.make_term_ite(m.make_fp_lt(sub(), sub()), sub(), sub());
    }
}

const Term_ *fp_atom(TermManager &m, std::mt19937 &rng, const std::vector<const Term_ *> &vars, const Term_ *rmv,
                     const Term_ *bvv)
{
    const Term_ *a = fp_term(m, rng, vars, rmv, bvv, 2), *b = fp_term(m, rng, vars, rmv, bvv, 2);
    switch (rng() % 8) {
    case 0: return m.make_fp_lt(a, b);
    case 1: return m.make_fp_le(a, b);
    // Cases 2 and 3 are different equalities: the IEEE one, where NaN differs from itself and the
    // two zeros are equal, and identity, where NaN equals NaN and +0 differs from -0.
    case 2: return m.make_fp_equal(a, b);
    case 3: return m.make_equal(a, b);
    case 4: return m.make_fp_isnan(a);
    case 5: return m.make_fp_isinf(a);
    case 6: return m.make_fp_issubnormal(a);
    default: return m.make_fp_isneg(a);
    }
}

const Term_ *boolean_combination(TermManager &m, std::mt19937 &rng, const std::vector<const Term_ *> &atoms)
{
    auto lit = [&]() {
        const Term_ *a = atoms[rng() % atoms.size()];
        return rng() % 2 ? m.make_not(a) : a;
    };
    const Term_ *f = m.make_or(lit(), lit());
    // Four more conjuncts, about two in three of them a disjunction of two literals, the rest a
    // single literal. Atoms are drawn with replacement, so one may occur in both signs and
    // contradict itself.
    for (int k = 0; k < 4; ++k) f = m.make_and(f, rng() % 3 ? m.make_or(lit(), lit()) : lit());
    return f;
}

// kind: 0 bit-vectors, 1 floating point, 2 bit-vectors with an
// uninterpreted function (theory combination through interface equalities).
void run_family(int kind, int rounds, unsigned seed)
{
    // GTEST_SKIP here and FAIL below return from this function alone, which has to be void for
    // that; the tests do nothing after calling it.
    if (!testing::Z3Batch::available()) GTEST_SKIP() << "z3 not installed";
    std::mt19937 rng(seed);
    // One row per engine with one entry per round. A skipped engine also adds an entry, so index i
    // means round i in each row and in z3's list.
    std::vector<std::vector<std::string>> answers(sizeof(engines) / sizeof(engines[0]));
    testing::Z3Batch z3;
    int sat = 0;
    // The parameter is overwritten, so the loop, the size check and the frequency bounds below use
    // the number of rounds really run.
    rounds = zelk_test::campaign_rounds(std::max(1, rounds / 8), rounds);
    for (int round = 0; round < rounds; ++round) {
        // One term manager per round; the formula is built in the first
        // engine's environment and copied into the others.
        std::vector<std::unique_ptr<Environment>> envs;
        std::vector<std::unique_ptr<Configuration>> cfgs;
        for (const Engine &e : engines) {
            cfgs.emplace_back(new Configuration());
            cfgs.back()->model_generation = true;
            e.apply(*cfgs.back());
            envs.emplace_back(new Environment(cfgs.back().get(), false));
        }
        TermManager &m = *envs[0]->get_term_manager();
        const Term_ *phi;
        // The lazy floating-point engine shares no bits with bit-vectors:
        // formulas that mix them are left to the eager engines.
        bool mixed = false;
        if (kind != 1) {
            unsigned long w = 1 + rng() % 8;
            std::vector<const Term_ *> vars;
            for (int i = 0; i < 3; ++i)
                vars.push_back(m.make_constant(m.make_symbol("x" + std::to_string(i), m.get_bv_type(w))));
            if (kind == 2) {
                const Type *bt = m.get_bv_type(w);
                const Symbol *f = m.make_symbol("f", m.get_function_type({bt}, bt));
                // The argument is picked before the new application is appended, from a list that
                // grows, so f(f(x0)) can arise. The atoms then draw from six leaves.
                for (int i = 0; i < 3; ++i) vars.push_back(m.make_uninterpreted_function(f, {vars[rng() % vars.size()]}));
            }
            std::vector<const Term_ *> atoms;
            for (int i = 0; i < 5; ++i) atoms.push_back(bv_atom(m, rng, vars, w));
            phi = boolean_combination(m, rng, atoms);
        } else {
            std::vector<const Term_ *> vars;
            for (int i = 0; i < 3; ++i)
                vars.push_back(m.make_constant(m.make_symbol("f" + std::to_string(i), m.get_fp_type(3, 5))));
            const Term_ *rmv = m.make_constant(m.make_symbol("r", m.get_fprounding_type()));
            const Term_ *bvv = m.make_constant(m.make_symbol("b", m.get_bv_type(6)));
            std::vector<const Term_ *> atoms;
            mixed = round % 2 == 1;
            // Even rounds use one numeral for the whole formula in place of the variable b, so the
            // lazy engine can take them too.
            const Term_ *bv_or_const = mixed ? bvv : m.make_bv_number(QNumber(static_cast<long>(rng() % 64)), 6);
            for (int i = 0; i < 4; ++i) atoms.push_back(fp_atom(m, rng, vars, rmv, bv_or_const));
            if (mixed) atoms.push_back(m.make_bv_slt(bvv, m.make_bv_number(5, 6)));
            phi = boolean_combination(m, rng, atoms);
        }
        // z3 answers the whole batch after the loop, so a model that falsifies its formula ends
        // the test before any answers are compared.
        z3.add_check(m, phi, "round " + std::to_string(round));
        for (size_t k = 0; k < envs.size(); ++k) {
            if (mixed && std::string(engines[k].name) == "lazy") {
                answers[k].push_back("skip");
                continue;
            }
            Environment &env = *envs[k];
            // Terms belong to their manager, so the other engines work on a copy, and their model
            // is asked about that copy.
            const Term_ *f = k == 0 ? phi : env.get_term_manager()->copy_term(&m, phi);
            env.assert_formula(f);
            int r = env.check();
            answers[k].push_back(r == 1 ? "sat" : r == 0 ? "unsat" : "unknown");
            if (r == 1) {
                // The value must be the constant true itself: a false result and one that is not
                // evaluated to a constant fail alike.
                if (env.get_model_value(f) != env.get_term_manager()->true_term) {
                    std::ostringstream why;
                    std::vector<std::pair<const Term_ *, const Term_ *>> mdl;
                    env.get_model(mdl);
                    why << outterm{env.get_term_manager(), f} << "\n";
                    for (auto &p : mdl)
                        why << outterm{env.get_term_manager(), p.first} << " := "
                            << outterm{env.get_term_manager(), p.second} << "\n";
                    FAIL() << engines[k].name << " round " << round << ": the model falsifies the formula\n"
                           << why.str();
                }
                // Engine 0 takes part in mixed rounds too, so each satisfiable round is counted
                // once.
                if (k == 0) ++sat;
            }
        }
    }
    std::vector<std::string> want = z3.run_answers();
    ASSERT_EQ(want.size(), static_cast<size_t>(rounds));
    for (size_t k = 0; k < answers.size(); ++k)
        for (int i = 0; i < rounds; ++i)
            if (answers[k][i] != "skip") {
                EXPECT_EQ(answers[k][i], want[i]) << engines[k].name << " round " << i;
            }
    if (zelk_test::campaign_full()) { // both answers are frequent in the whole campaign
        // For 150 rounds, 150 / 8 is 18, so the count has to lie between 19 and 131.
        EXPECT_GT(sat, rounds / 8);
        EXPECT_LT(sat, rounds - rounds / 8);
    }
}

TEST(BvRandomFormulas, AgreeWithZ3AndModelsHold) { run_family(0, 150, 2024); }

TEST(FpRandomFormulas, AgreeWithZ3AndModelsHold) { run_family(1, 80, 31337); }

TEST(UfBvRandomFormulas, AgreeWithZ3AndModelsHold) { run_family(2, 150, 777); }

} // namespace
} // namespace trux

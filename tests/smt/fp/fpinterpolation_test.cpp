// Refutations of the interval floating-point engine and the interpolants
// made from them: every recorded proof resolves to the empty clause, its
// theory lemmas hold in IEEE arithmetic (z3), and on random partitioned
// problems the interpolants of both the interval engine and the lazy
// bit-blasting engine (which re-solves its conflicts with the interval
// engine) are implied by A, refute B and use only shared symbols (z3).
#include "smt/api/environment.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/itp/tclassifier.h"
#include "smt/fp/fpbvlazyinterpolator.h"
#include "smt/fp/fpbvlazysolver.h"
#include "smt/fp/fpicacdclsolver.h"
#include "smt/fp/fpicinterpolator.h"
#include "smt/fp/fpicproof.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/terminationtest.h"
#include "tests/peer_session.h"
#include "tests/smt/cpu_stop.h"
#include "tests/smt/termsimplifications/termoracle.h"

#include <gtest/gtest.h>
#include "campaign.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <set>
#include <sstream>

#include <unistd.h>

namespace trux {
namespace {

struct Gen {
    TermManager &m;
    std::mt19937 &rng;
    std::vector<const Term_ *> vars;
    const Term_ *rm_var = nullptr;

    const Term_ *rm()
    {
        switch (rng() % (rm_var ? 5 : 4)) {
        case 4: return rm_var;
        case 0: return m.make_fprounding_even();
        case 1: return m.make_fprounding_zero();
        case 2: return m.make_fprounding_plus_inf();
        default: return m.make_fprounding_minus_inf();
        }
    }
    const Term_ *term(int depth)
    {
        if (depth == 0 || rng() % 3 == 0) {
            if (rng() % 4 == 0) return m.make_fp_bits_number(QNumber(static_cast<long>(rng() % 256)), 3, 5);
            return vars[rng() % vars.size()];
        }
        const unsigned op = rng() % 6;
        if (op >= 4) {
            const Term_ *a = term(depth - 1);
            return op == 4 ? m.make_fp_neg(a) : m.make_fp_abs(a);
        }
        // One draw after the other (the right operand first), so that the
        // terms do not depend on the compiler's order of evaluation.
        const Term_ *b = term(depth - 1);
        const Term_ *a = term(depth - 1);
        const Term_ *r = rm();
        switch (op) {
        case 0: return m.make_fp_add(r, a, b);
        case 1: return m.make_fp_sub(r, a, b);
        case 2: return m.make_fp_mul(r, a, b);
        default: return m.make_fp_div(r, a, b);
        }
    }
    const Term_ *atom()
    {
        const Term_ *a = term(1), *b = term(1);
        switch (rng() % 7) {
        case 0: return m.make_fp_lt(a, b);
        case 1: return m.make_fp_le(a, b);
        case 2: return m.make_fp_equal(a, b);
        case 3: return m.make_equal(a, b);
        case 4: return m.make_fp_isnan(a);
        case 5: return m.make_fp_iszero(a);
        // A sign test the interval engine reads (it refuses fp.isNegative).
        default: return m.make_fp_le(a, m.make_fp_neg(a));
        }
    }
    const Term_ *lit()
    {
        const Term_ *a = atom();
        return rng() % 3 == 0 ? m.make_not(a) : a;
    }
};

const Term_ *fp_var(TermManager &m, const std::string &n)
{
    return m.make_constant(m.make_symbol(n, m.get_fp_type(3, 5)));
}

void symbols_of(const TermManager &m, const Term_ *t, std::set<const Symbol *> &out)
{
    std::vector<const Term_ *> st{t};
    std::set<const Term_ *> seen;
    while (!st.empty()) {
        const Term_ *u = st.back();
        st.pop_back();
        if (!seen.insert(u).second) continue;
        if (!m.is_interpreted(u->symbol)) out.insert(u->symbol);
        for (uint64_t i = 0; i < u->symbol->arity; ++i) st.push_back(u->children[i]);
    }
}

// Conjunctions of random literals, refuted by the interval engine alone:
// the proof checks as a resolution refutation of its hypotheses, the
// hypotheses are among the assumed literals, and z3 finds every theory
// lemma valid.
TEST(FpIntervalProofs, RefutationsResolveToTheEmptyClauseWithValidLemmas)
{
    Configuration base;
    Environment env(&base, false);
    TermManager &m = *env.get_term_manager();
    testing::Z3Batch z3;
    int refuted = 0;
    size_t lemmas = 0;
    std::set<const Term_ *> asked;
    const int seeds = zelk_test::campaign_rounds(4, 70);
    const unsigned first = zelk_test::campaign_seed(1);
    for (unsigned seed = first; seed < first + seeds; ++seed) {
        std::mt19937 rng(seed);
        Gen g{m, rng, {fp_var(m, "x"), fp_var(m, "y"), fp_var(m, "z")}};
        Configuration cfg;
        cfg.proof_generation = true;
        cfg.theory.fp.acdcl_conflict_generalization = 1 + static_cast<int>(seed % 3);
        fp::FpAcdclSolver s(&cfg.theory.fp, &m);
        zelk_test::CpuStop deadline(2.0);
        s.set_termination_test(&deadline);
        std::vector<TheoryLit> lits;
        for (int k = 0; k < 4; ++k) {
            const Term_ *l = g.lit();
            TheoryLit t = m.get_tag(l->symbol) == SymbolTag::NOT ? TheoryLit(l->children[0], true) : TheoryLit(l, false);
            if (t.atom() == m.true_term || t.atom() == m.false_term) continue;
            s.tell_atom(t.atom());
            s.assume(t);
            lits.push_back(t);
        }
        try {
            if (s.check(false)) continue;
        } catch (TerminationTest::terminated &) {
            continue;
        }
        ++refuted;
        proof::Proof *p = s.get_conflict_proof();
        ASSERT_NE(p, nullptr) << "seed " << seed;
        auto *ip = dynamic_cast<fp::FpIntervalProof *>(p);
        ASSERT_NE(ip, nullptr) << "seed " << seed;
        fp::FpIntervalProofManager pm(&m, nullptr);
        EXPECT_TRUE(pm.debug_check_unsat_proof(ip, nullptr)) << "seed " << seed;
        if (refuted == 1 && testing::Z3Batch::available()) {
            // The lemma dump of one refutation: one unsatisfiable benchmark
            // per distinct lemma.
            char dir[] = "/tmp/fplemmasXXXXXX";
            ASSERT_NE(mkdtemp(dir), nullptr);
            char *here = getcwd(nullptr, 0);
            ASSERT_EQ(chdir(dir), 0);
            pm.debug_dump_lemmas(ip);
            int files = 0;
            for (;; ++files) {
                const std::string f = "iclemma_" + std::to_string(files) + ".smt2";
                if (access(f.c_str(), R_OK) != 0) break;
                const std::string out = zelk_test::z3_file_output(f, 20);
                ASSERT_FALSE(out.empty()) << f;
                // The first line, as much of it as a 64-byte line buffer holds.
                const size_t end = out.find('\n');
                EXPECT_EQ(out.substr(0, std::min(end == std::string::npos ? out.size() : end + 1, size_t{63})), "unsat\n")
                    << f;
                std::remove(f.c_str());
            }
            EXPECT_GT(files, 0);
            EXPECT_EQ(chdir(here), 0);
            free(here);
            rmdir(dir);
        }
        std::vector<fp::FpIntervalProof *> stack{ip};
        std::set<fp::FpIntervalProof *> seen;
        while (!stack.empty()) {
            fp::FpIntervalProof *n = stack.back();
            stack.pop_back();
            if (!seen.insert(n).second) continue;
            if (auto *h = dynamic_cast<fp::FpIntervalHyp *>(n)) {
                EXPECT_NE(std::find(lits.begin(), lits.end(), h->lit), lits.end()) << "seed " << seed;
            } else if (auto *l = dynamic_cast<fp::FpIntervalLemma *>(n)) {
                const Term_ *c = m.false_term;
                for (const fp::FpBoundLit &b : l->lits) {
                    TheoryLit t = b.to_lit(&m);
                    c = m.make_or(c, t.negated() ? m.make_not(t.atom()) : t.atom());
                }
                if (testing::Z3Batch::available() && asked.insert(c).second)
                    z3.add_check(m, m.make_not(c), "lemma of seed " + std::to_string(seed));
                ++lemmas;
            } else if (auto *r = dynamic_cast<fp::FpIntervalRes *>(n)) {
                stack.push_back(r->first);
                for (auto &st : r->steps) stack.push_back(st.second);
            }
        }
        proof::release(p);
    }
    EXPECT_GT(refuted, 12 * seeds / 70);
    if (testing::Z3Batch::available()) {
        std::vector<std::string> answers = z3.run_answers();
        for (size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i], "unsat") << "lemma " << i << " not valid";
    }
    std::cout << refuted << " refutations, " << lemmas << " lemmas, " << asked.size() << " distinct, checked\n";
}

TEST(FpIntervalProofs, BoundLiteralsAsTerms)
{
    TermManager m;
    const Term_ *x = fp_var(m, "x");
    auto lit_at = [&](long bits, bool neg) {
        const Term_ *c = m.make_fp_bits_number(QNumber(bits), 3, 5);
        return fp::FpBoundLit(x, reinterpret_cast<uintptr_t>(c) | (neg ? 1u : 0u)).to_lit(&m);
    };
    const Term_ *pz = m.make_fp_bits_number(QNumber(0L), 3, 5), *nz = m.make_fp_bits_number(QNumber(256L), 3, 5);
    // The canonical NaN (sign 1, all-ones exponent, significand 1).
    EXPECT_EQ(lit_at(256 + 224 + 1, false).atom(), m.true_term);
    EXPECT_TRUE(lit_at(256 + 224 + 1, true).negated());
    EXPECT_EQ(lit_at(256, false).atom(), m.make_fp_le(pz, x));
    EXPECT_EQ(lit_at(0, false).atom(), m.make_and(m.make_fp_le(pz, x), m.make_not(m.make_equal(x, nz))));
    EXPECT_EQ(lit_at(5, false).atom(), m.make_fp_le(m.make_fp_bits_number(QNumber(5L), 3, 5), x));
    EXPECT_EQ(fp::boundlit_Undef.to_str(), "tlit_Undef");
}

// The proof manager on hand-made analyses: a chain of one entry is its own
// proof, equal lemmas are one node, a marking lemma counts once per
// analysis and is applied just before the step of its trail element, and
// an upper bound is the negated lower bound at the next value.
TEST(FpIntervalProofs, ManagerChainsAndLemmas)
{
    TermManager m;
    fp::FpIntervalDomain dom(&m);
    const Term_ *x = fp_var(m, "x"), *y = fp_var(m, "y");
    const IEEEFloat::format f(3, 4);
    auto val = [&](long bits) { return IEEEFloat::from_bits(QNumber(bits), f); };
    const fp::FpBoundElement xge1(x, true, val(0x30)), xge2(x, true, val(0x38)), yle0(y, false, val(0x80)),
        xge2b(x, true, val(0x38));
    fp::FpIntervalProofManager pm(&m, &dom);
    // Upper bound at -0: the negation of [y >= +0].
    const fp::FpBoundLit up = pm.make_pivot_lit(&yle0, false);
    EXPECT_TRUE(up.negated());
    EXPECT_EQ(up.value_term(), m.make_fp_bits_number(QNumber(0L), 3, 4));
    // Interning: antecedents in either order give one lemma; the two-element
    // lemma keeps its order.
    fp::FpTLitConstraint c(TheoryLit(m.make_fp_lt(x, y), false));
    std::vector<const fp::FpBoundElement *> ab{&xge1, &yle0}, ba{&yle0, &xge1};
    fp::FpIntervalLemma *l1 = pm.new_tlemma(dom.bottom(), ab, &c), *l2 = pm.new_tlemma(dom.bottom(), ba, &c);
    EXPECT_EQ(l1, l2);
    EXPECT_EQ(l1->refcount(), 3);
    EXPECT_EQ(l1->lits.size(), 3u); // a conflict lemma has no positive bound
    EXPECT_TRUE(l1->lits[0].is_theory_lit() && l1->lits[0].negated());
    fp::FpIntervalLemma *pq = pm.new_tlemma(&xge2, &xge1), *qp = pm.new_tlemma(&xge1, &xge2);
    EXPECT_NE(pq, qp);
    for (fp::FpIntervalLemma *l : {l1, l2, pq, qp}) proof::release(l);
    // A conflict of one asserted literal: the chain of one entry is the
    // proof, with the undefined pivot.
    pm.set_proof(c);
    pm.begin_proof();
    pm.add_res_proof(0, dom.bottom(), dom.bottom(), c, {});
    pm.end_proof();
    pm.set_unsat_proof();
    fp::FpIntervalProof *u = pm.get_unsat_proof();
    ASSERT_NE(u, nullptr);
    auto *res = dynamic_cast<fp::FpIntervalRes *>(u);
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(res->steps.size(), 1u);
    EXPECT_TRUE(pm.debug_check_unsat_proof(u, nullptr));
    // Marking: the same pivot records nothing, a repeated lemma counts once,
    // and the steps of an index go in just before its own step.
    pm.begin_proof();
    pm.add_marking_proof(1, &xge2, &xge2b);
    pm.add_marking_proof(1, &xge2, &xge1);
    pm.add_marking_proof(1, &xge2, &xge1);
    pm.add_res_proof(2, dom.bottom(), dom.bottom(), c, {&xge1});
    pm.add_res_proof(1, &xge2, &xge1, c, {});
    pm.end_proof();
    fp::FpBoundsConstraint learnt;
    pm.set_proof(learnt);
    const fp::FpIntervalRes *r = dynamic_cast<const fp::FpIntervalRes *>(pm.get_proof(&learnt));
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->steps.size(), 2u);
    EXPECT_EQ(r->steps[0].first, pm.make_pivot_lit(&xge1, false));
    EXPECT_TRUE(dynamic_cast<const fp::FpIntervalLemma *>(r->steps[0].second) != nullptr);
    EXPECT_EQ(r->steps[1].first, pm.make_pivot_lit(&xge1, false));
}

struct Tally {
    int unsat = 0, checked = 0, refused = 0;
};

// One random partitioned problem: A over {s, t, a}, B over {s, t, b}.
void interpolate_one(int fp_mode, int itp_mode, unsigned seed, testing::Z3Batch &z3, Tally &tally,
                     std::vector<std::unique_ptr<Environment>> &envs, std::vector<std::string> &labels)
{
    Configuration cfg;
    cfg.interpolation = true;
    cfg.proof_generation = true;
    cfg.model_generation = false;
    cfg.preprocessor.toplevel_propagation = false;
    cfg.theory.fp.mode = fp_mode;
    // The theory's algorithm is the one of the propositional level, which
    // decides how shared atoms count.
    cfg.theory.fp.interpolation_mode = itp_mode;
    cfg.dpll.interpolation_mode = itp_mode / 2;
    if (fp_mode == 0) cfg.theory.fp.bv_combination_enabled = false;
    envs.emplace_back(new Environment(&cfg, false));
    Environment &env = *envs.back();
    TermManager &m = *env.get_term_manager();
    std::mt19937 rng(seed * 31 + static_cast<unsigned>(fp_mode * 7 + itp_mode));
    const Term_ *s = fp_var(m, "s"), *t = fp_var(m, "t");
    Gen ga{m, rng, {s, t, fp_var(m, "a")}}, gb{m, rng, {s, t, fp_var(m, "b")}};
    if (getenv("TRUX_FPITP_RM")) {
        // A rounding-mode variable of its own on each side, and a shared one.
        ga.rm_var = m.make_constant(m.make_symbol(seed % 2 ? "ra" : "rs", m.get_fprounding_type()));
        gb.rm_var = m.make_constant(m.make_symbol(seed % 2 ? "rb" : "rs", m.get_fprounding_type()));
    }
    std::vector<const Term_ *> fa, fb;
    // A literal or a disjunction of two, the right one drawn first.
    auto clause = [&](Gen &g) {
        if (rng() % 3) return g.lit();
        const Term_ *r = g.lit();
        return m.make_or(g.lit(), r);
    };
    for (int k = 0; k < 3; ++k) {
        fa.push_back(clause(ga));
        fb.push_back(clause(gb));
    }
    int a = env.new_interpolation_group(), b = env.new_interpolation_group();
    env.set_interpolation_group(a);
    for (const Term_ *f : fa) env.assert_formula(f);
    env.set_interpolation_group(b);
    for (const Term_ *f : fb) env.assert_formula(f);
    zelk_test::CpuStop deadline(3.0);
    env.set_termination_test(&deadline);
    try {
        if (env.check() != 0) return;
    } catch (TerminationTest::terminated &) {
        return;
    }
    ++tally.unsat;
    std::string what = "fp mode " + std::to_string(fp_mode) + " itp mode " + std::to_string(itp_mode) + " seed " +
                       std::to_string(seed);
    const Term_ *I = nullptr;
    try {
        I = env.get_interpolant({a});
    } catch (TerminationTest::terminated &) {
        ++tally.refused;
        std::cout << what << ": interpolation out of time\n";
        return;
    } catch (const Exception &e) {
        ++tally.refused;
        std::cout << what << ": refused: " << e.what() << "\n";
        return;
    }
    ++tally.checked;
    const Term_ *A = m.true_term, *B = m.true_term;
    for (const Term_ *f : fa) A = m.make_and(A, f);
    for (const Term_ *f : fb) B = m.make_and(B, f);
    std::set<const Symbol *> syma, symb, symi;
    symbols_of(m, A, syma);
    symbols_of(m, B, symb);
    symbols_of(m, I, symi);
    for (const Symbol *sy : symi)
        EXPECT_TRUE(syma.count(sy) && symb.count(sy)) << what << ": symbol " << sy->name << " not shared";
    if (testing::Z3Batch::available()) {
        std::ostringstream text;
        text << "\n A: " << outterm{&m, A} << "\n B: " << outterm{&m, B} << "\n I: " << outterm{&m, I};
        z3.add_check(m, m.make_and(A, m.make_not(I)), what + ": A implies I");
        labels.push_back(what + ": A implies I" + text.str());
        z3.add_check(m, m.make_and(I, B), what + ": I refutes B");
        labels.push_back(what + ": I refutes B" + text.str());
    }
}

// TRUX_FPITP_SEEDS makes a longer campaign.
TEST(FpInterpolation, RandomPartitionedProblemsGiveCraigInterpolants)
{
    const char *e = std::getenv("TRUX_FPITP_SEEDS");
    unsigned seeds = e ? static_cast<unsigned>(std::atoi(e)) : zelk_test::campaign_rounds(1, 25);
    testing::Z3Batch z3;
    std::vector<std::unique_ptr<Environment>> envs;
    Tally tally;
    std::vector<std::string> labels;
    for (int fp_mode : {2, 0})
        for (int itp_mode = 0; itp_mode < 6; ++itp_mode)
            for (unsigned seed = 1; seed <= seeds; ++seed)
                interpolate_one(fp_mode, itp_mode, seed, z3, tally, envs, labels);
    if (testing::Z3Batch::available()) {
        std::vector<std::string> answers = z3.run_answers();
        for (size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i], "unsat") << labels[i];
    }
    std::cout << tally.unsat << " unsat, " << tally.checked << " interpolants checked, " << tally.refused
              << " refused\n";
    EXPECT_GT(tally.checked, 60 * static_cast<int>(seeds) / 25);
    EXPECT_GT(tally.checked, 5 * tally.refused);
}

// Conflicts found without interval narrowing, interpolated in every mode:
// among rounding-mode equalities (the four modes differ; an equality
// between two rounding variables), refuted by congruence; and cycles of
// orderings through a strict one. A refutation that needs the case split
// of a rounding variable both sides read is refused by the theory, and the
// refusal reaches the caller.
TEST(FpInterpolation, RoundingEqualityConflictsAndOrderingCycles)
{
    testing::Z3Batch z3;
    std::vector<std::unique_ptr<Environment>> envs;
    std::vector<std::string> labels;
    int checked = 0;
    for (int itp_mode = 0; itp_mode < 6; ++itp_mode)
        for (int row = 0; row < 8; ++row) {
            Configuration cfg;
            cfg.interpolation = true;
            cfg.proof_generation = true;
            cfg.model_generation = false;
            cfg.preprocessor.toplevel_propagation = false;
            cfg.theory.fp.mode = 2;
            cfg.theory.fp.interpolation_mode = itp_mode;
            cfg.dpll.interpolation_mode = itp_mode / 2;
            envs.emplace_back(new Environment(&cfg, false));
            Environment &env = *envs.back();
            TermManager &m = *env.get_term_manager();
            auto rv = [&](const char *n) { return m.make_constant(m.make_symbol(n, m.get_fprounding_type())); };
            const Term_ *rs = rv("rs"), *ra = rv("ra"), *rb = rv("rb");
            const Term_ *x = fp_var(m, "x");
            std::vector<const Term_ *> fa, fb;
            switch (row) {
            case 0: // the modes differ
                fa = {m.make_equal(rs, m.make_fprounding_even())};
                fb = {m.make_equal(rs, m.make_fprounding_zero())};
                break;
            case 1: // through a variable of A's own
                fa = {m.make_equal(ra, rs), m.make_equal(ra, m.make_fprounding_plus_inf())};
                fb = {m.make_equal(rs, rb), m.make_not(m.make_equal(rb, m.make_fprounding_plus_inf()))};
                break;
            case 2: // the mode is fixed by B, read by an operation of A
                // x above 8 and finite: x + x overflows, which rounding
                // toward zero never gives.
                fa = {m.make_equal(rs, ra), m.make_fp_isinf(m.make_fp_add(ra, x, x)), m.make_not(m.make_fp_isinf(x)),
                      m.make_fp_lt(m.make_fp_bits_number(QNumber(0x60L), 3, 5), x)};
                fb = {m.make_equal(rs, m.make_fprounding_zero())};
                break;
            case 4: {
                const Term_ *y = fp_var(m, "y");
                fa = {m.make_fp_lt(x, y)};
                fb = {m.make_fp_le(y, x)};
                break;
            }
            case 5: {
                const Term_ *y = fp_var(m, "y"), *a = fp_var(m, "a"), *b = fp_var(m, "b");
                fa = {m.make_fp_lt(x, a), m.make_fp_le(a, y)};
                fb = {m.make_fp_equal(y, b), m.make_fp_le(b, x)};
                break;
            }
            case 6: {
                // Two runs of A's orderings, split by B's.
                const Term_ *y = fp_var(m, "y"), *a = fp_var(m, "a"), *b = fp_var(m, "b");
                fa = {m.make_fp_le(a, y), m.make_fp_le(b, x)};
                fb = {m.make_fp_lt(x, a), m.make_fp_le(y, b)};
                break;
            }
            case 7: { // A's cycle alone
                const Term_ *y = fp_var(m, "y");
                fa = {m.make_fp_lt(x, y), m.make_fp_lt(y, x)};
                fb = {m.make_not(m.make_fp_isinf(x))};
                break;
            }
            case 3: // every mode excluded on one side or the other: the split
                    // of rs has no constant interpolant (true does not refute B)
                fa = {m.make_not(m.make_equal(rs, m.make_fprounding_even())),
                      m.make_not(m.make_equal(rs, m.make_fprounding_zero()))};
                fb = {m.make_not(m.make_equal(rs, m.make_fprounding_plus_inf())),
                      m.make_not(m.make_equal(rs, m.make_fprounding_minus_inf()))};
                break;
            }
            int a = env.new_interpolation_group(), b = env.new_interpolation_group();
            env.set_interpolation_group(a);
            for (const Term_ *f : fa) env.assert_formula(f);
            env.set_interpolation_group(b);
            for (const Term_ *f : fb) env.assert_formula(f);
            const std::string what = "itp mode " + std::to_string(itp_mode) + " row " + std::to_string(row);
            ASSERT_EQ(env.check(), 0) << what;
            const Term_ *I = nullptr;
            try {
                I = env.get_interpolant({a});
            } catch (const Exception &e) {
                if (row == 3)
                    EXPECT_STREQ(e.what(), "split lemma over a shared rounding variable") << what;
                else
                    ADD_FAILURE() << what << ": " << e.what();
                continue;
            }
            EXPECT_NE(row, 3) << what << ": answered " << outterm{&m, I};
            ++checked;
            const Term_ *A = m.true_term, *B = m.true_term;
            for (const Term_ *f : fa) A = m.make_and(A, f);
            for (const Term_ *f : fb) B = m.make_and(B, f);
            std::set<const Symbol *> syma, symb, symi;
            symbols_of(m, A, syma);
            symbols_of(m, B, symb);
            symbols_of(m, I, symi);
            for (const Symbol *sy : symi)
                EXPECT_TRUE(syma.count(sy) && symb.count(sy)) << what << ": symbol " << sy->name << " not shared";
            if (testing::Z3Batch::available()) {
                std::ostringstream text;
                text << "\n I: " << outterm{&m, I};
                z3.add_check(m, m.make_and(A, m.make_not(I)), what + ": A implies I");
                labels.push_back(what + ": A implies I" + text.str());
                z3.add_check(m, m.make_and(I, B), what + ": I refutes B");
                labels.push_back(what + ": I refutes B" + text.str());
            }
        }
    if (testing::Z3Batch::available()) {
        std::vector<std::string> answers = z3.run_answers();
        for (size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i], "unsat") << labels[i];
    }
    EXPECT_EQ(checked, 42);
}

// A hypothesis over symbols of both sides, in every interpolation mode:
// the route of equality inlining refuses a shared hypothesis; the labelled
// system reads it by the algorithm (McMillan's: B node, B literal; the
// symmetric one: B node, shared literal; inverse McMillan's: A node, A
// literal), and any other algorithm leaves it shared, which it refuses
// (3: the one value besides the three the enumeration can hold).
// An ordering cycle over such a hypothesis meets the same refusal on the
// route of equality inlining, and is read by its own rule without it.
TEST(FpInterpolation, SharedHypothesisByMode)
{
    TermManager m;
    Configuration cfg;
    DpllSolver s(&cfg.dpll, &m);
    itp::AtomClassifier groups;
    groups.solver = &s;
    itp::TheoryAtomClassifier c(&groups);
    const Term_ *atom = m.make_fp_le(fp_var(m, "x"), fp_var(m, "y"));
    c.add_A_atom(atom);
    c.add_B_atom(atom);
    struct Case {
        bool eq_inlining;
        int algorithm;
        const Term_ *expected;  // null: refused with the message
        const char *message;
    } cases[] = {
        {true, 0, nullptr, "bad status hyp"},       {true, 2, nullptr, "bad status hyp"},
        {false, 0, m.true_term, ""},                {false, 1, m.make_not(atom), ""},
        {false, 2, m.false_term, ""},               {false, 3, nullptr, "bad color for hyp"},
    };
    // An ordering cycle takes the route of equality inlining first as well.
    const Term_ *back = m.make_fp_le(fp_var(m, "y"), fp_var(m, "x"));
    c.add_B_atom(back);
    for (bool eq : {true, false}) {
        auto *lemma = new fp::FpIntervalLemma();
        auto *cycle = new fp::FpOrderCycle(lemma, {fp_var(m, "x"), fp_var(m, "y")});
        for (const Term_ *l : {atom, back}) {
            lemma->lits.push_back(~fp::FpBoundLit(TheoryLit(l, false)));
            cycle->steps.emplace_back(fp::FpBoundLit(TheoryLit(l, false)), new fp::FpIntervalHyp(TheoryLit(l, false)));
        }
        fp::FpIntervalInterpolator itp(&m, eq, static_cast<itp::Interpolator::Algorithm>(0));
        try {
            EXPECT_EQ(itp.get_interpolant(&c, cycle), m.true_term) << "cycle, eq " << eq;
            EXPECT_FALSE(eq);
        } catch (const fp::FpIntervalInterpolator::error &e) {
            EXPECT_TRUE(eq) << e.get_msg();
            EXPECT_EQ(e.get_msg(), "bad status hyp");
        }
        cycle->decref();
    }
    for (const Case &k : cases) {
        fp::FpIntervalInterpolator itp(&m, k.eq_inlining, static_cast<itp::Interpolator::Algorithm>(k.algorithm));
        auto *hyp = new fp::FpIntervalHyp(TheoryLit(atom, false));
        const std::string what = "eq " + std::to_string(k.eq_inlining) + " algorithm " + std::to_string(k.algorithm);
        try {
            const Term_ *r = itp.get_interpolant(&c, hyp);
            EXPECT_EQ(r, k.expected) << what;
        } catch (const fp::FpIntervalInterpolator::error &e) {
            EXPECT_EQ(k.expected, nullptr) << what << ": " << e.get_msg();
            EXPECT_EQ(e.get_msg(), k.message) << what;
        }
        hyp->decref();
    }
}


// Partial interpolants of single nodes under McMillan's algorithm, and the
// nodes that have none: x is A's, z is B's, s is shared; ra, rb and rs are
// rounding variables of A, of B and of both. A lemma of bounds is coloured
// by its first literal; a shared bound counts as B's.
TEST(FpInterpolation, SingleNodesAndRefusals)
{
    TermManager m;
    Configuration cfg;
    DpllSolver ds(&cfg.dpll, &m);
    itp::AtomClassifier groups;
    groups.solver = &ds;
    itp::TheoryAtomClassifier c(&groups);
    const Term_ *x = fp_var(m, "x"), *z = fp_var(m, "z"), *sh = fp_var(m, "s");
    auto rv = [&](const char *n) { return m.make_constant(m.make_symbol(n, m.get_fprounding_type())); };
    const Term_ *ra = rv("ra"), *rb = rv("rb"), *rs = rv("rs");
    c.add_A_atom(m.make_fp_le(x, sh));
    c.add_B_atom(m.make_fp_le(z, sh));
    c.add_A_atom(m.make_equal(ra, rs));
    c.add_B_atom(m.make_equal(rb, rs));
    // With (= rs RNE) in A only, the split of rs has no constant
    // interpolant: rs != RNE is A's, the other three modes B's.
    c.add_A_atom(m.make_equal(rs, m.make_fprounding_even()));
    const Term_ *one = m.make_fp_bits_number(QNumber(0x18L), 3, 5);
    auto bound = [&](const Term_ *t) { return fp::FpBoundLit(t, reinterpret_cast<uintptr_t>(one)); };
    auto lemma = [&](std::initializer_list<const Term_ *> ts) {
        auto *l = new fp::FpIntervalLemma();
        for (const Term_ *t : ts) l->lits.push_back(bound(t));
        return static_cast<fp::FpIntervalProof *>(l);
    };
    const Term_ *s_lit = bound(sh).to_lit(&m).atom();
    struct Case {
        const char *what;
        fp::FpIntervalProof *proof;
        const Term_ *expected;  // null: refused with the message
        const char *message;
    } cases[] = {
        {"no proof", nullptr, nullptr, "unknown proof step"},
        {"split of A's rounding variable", new fp::FpRoundingLemma(ra), m.false_term, ""},
        {"split of B's rounding variable", new fp::FpRoundingLemma(rb), m.true_term, ""},
        {"split of a shared rounding variable", new fp::FpRoundingLemma(rs), nullptr,
         "split lemma over a shared rounding variable"},
        {"A lemma with a shared bound", lemma({x, sh}), m.make_or(m.false_term, s_lit), ""},
        {"B lemma with a shared bound", lemma({z, sh}), m.make_not(m.false_term), ""},
        {"lemma over both sides", lemma({x, z}), nullptr, "mixed lemma"},
    };
    for (const Case &k : cases) {
        fp::FpIntervalInterpolator itp(&m, false, static_cast<itp::Interpolator::Algorithm>(0));
        try {
            const Term_ *r = itp.get_interpolant(&c, k.proof);
            EXPECT_EQ(r, k.expected) << k.what;
        } catch (const fp::FpIntervalInterpolator::error &e) {
            EXPECT_EQ(k.expected, nullptr) << k.what << ": " << e.get_msg();
            EXPECT_EQ(e.get_msg(), k.message) << k.what;
        }
        if (k.proof) k.proof->decref();
    }
}

// The debugging dumps of one refutation: A's s < t against B's t < s over
// shared floats. The query asserts each side's literal in its group; the
// check writes A and not I, B and I, numbered from 1, both unsatisfiable
// (z3) for the interpolant s < t.
TEST(FpInterpolation, DebugDumpsOfQueryAndCheck)
{
    TermManager m;
    Configuration cfg;
    DpllSolver ds(&cfg.dpll, &m);
    itp::AtomClassifier groups;
    groups.solver = &ds;
    itp::TheoryAtomClassifier c(&groups);
    const Term_ *st = m.make_fp_lt(fp_var(m, "s"), fp_var(m, "t")), *ts = m.make_fp_lt(fp_var(m, "t"), fp_var(m, "s"));
    c.add_A_atom(st);
    c.add_B_atom(ts);
    auto *res = new fp::FpIntervalRes(new fp::FpIntervalHyp(TheoryLit(st, false)));
    res->steps.emplace_back(fp::FpBoundLit(TheoryLit(st, false)), new fp::FpIntervalHyp(TheoryLit(ts, false)));
    fp::FpIntervalInterpolator itp(&m, false, static_cast<itp::Interpolator::Algorithm>(0));
    const Term_ *I = itp.get_interpolant(&c, res);
    EXPECT_EQ(I, m.make_and(st, m.true_term));

    char dir[] = "/tmp/fpitpdumpXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    char *here = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir), 0);
    auto text = [](const std::string &f) {
        std::ifstream in(f);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    itp.debug_dump_interpolation_query(res, "query.smt2");
    const std::string q = text("query.smt2");
    const size_t g1 = q.find(":interpolation-group .g1"), g2 = q.find(":interpolation-group .g2");
    ASSERT_NE(g1, std::string::npos) << q;
    ASSERT_NE(g2, std::string::npos) << q;
    EXPECT_LT(g1, g2) << q;
    EXPECT_LT(g2, q.find("(check-sat)")) << q;
    EXPECT_NE(q.find("(get-interpolant (.g1))"), std::string::npos) << q;
    itp.debug_dump_interpolation_check(res, I);
    itp.debug_dump_interpolation_check(res, I);
    for (const char *f : {"a_impl_itp_1.smt2", "b_and__itp_1.smt2", "a_impl_itp_2.smt2", "b_and__itp_2.smt2"}) {
        const std::string body = text(f);
        ASSERT_GE(body.size(), 12u) << f;
        EXPECT_EQ(body.substr(body.size() - 12), "(check-sat)\n") << f;
        if (testing::Z3Batch::available()) {
            EXPECT_EQ(zelk_test::z3_file_output(f, 20).substr(0, 6), "unsat\n") << f;
        }
        std::remove(f);
    }
    std::remove("query.smt2");
    EXPECT_EQ(chdir(here), 0);
    free(here);
    rmdir(dir);
    res->decref();
}

// A NaN hypothesis of A against an ordering of B, refuted by the interval
// engine as the lazy bit-blasting engine re-solves its conflicts (literals
// in the conflict's order, a propagation limit of 100): the search walks t
// up to +infinity, and the exclusion of that last value must empty t's
// interval rather than step past it to a NaN pattern, which the packed
// order puts at the bottom. Every lemma holds in IEEE arithmetic and the
// interpolant of each algorithm is a Craig interpolant (z3).
// A pivot literal states its bound (or the bound's negation) in the packed
// order, where NaN lies below -infinity and nothing above +infinity: the
// literal of each bound at the ends of the order means what the bound
// means, which z3 confirms.
TEST(FpInterpolation, PivotLiteralsOfBoundsAtTheEnds)
{
    if (!testing::Z3Batch::available()) GTEST_SKIP() << "z3 not installed";
    testing::Z3Batch z3;
    std::vector<std::string> labels;
    TermManager m;
    fp::FpIntervalDomain d(&m);
    fp::FpIntervalProofManager pm(&m, &d);
    const Term_ *t = fp_var(m, "t");
    const IEEEFloat::format f = fp::term_format(&m, t);
    IEEEFloat nan(f, IEEEFloat::ROUND_NEAREST_EVEN), ninf(nan), pinf(nan);
    nan.self_nan();
    ninf.self_inf(true);
    pinf.self_inf(false);
    const Term_ *is_nan = m.make_fp_isnan(t);
    const Term_ *is_pinf = m.make_and(m.make_fp_isinf(t), m.make_fp_ispos(t));
    const Term_ *is_ninf = m.make_and(m.make_fp_isinf(t), m.make_fp_isneg(t));
    const struct {
        bool lower;
        const IEEEFloat &value;
        const Term_ *meaning;
        const char *name;
    } cases[] = {
        {true, nan, m.true_term, "t >= NaN"},         {true, ninf, m.make_not(is_nan), "t >= -oo"},
        {true, pinf, is_pinf, "t >= +oo"},            {false, nan, is_nan, "t <= NaN"},
        {false, ninf, m.make_or(is_nan, is_ninf), "t <= -oo"}, {false, pinf, m.true_term, "t <= +oo"},
    };
    for (const auto &c : cases)
        for (bool negated : {false, true}) {
            fp::FpBoundElement e(t, c.lower, c.value);
            TheoryLit l = pm.make_pivot_lit(&e, negated).to_lit(&m);
            const Term_ *lt = l.negated() ? m.make_not(l.atom()) : l.atom();
            const Term_ *want = negated ? m.make_not(c.meaning) : c.meaning;
            const std::string label = std::string(negated ? "not " : "") + c.name;
            z3.add_check(m, m.make_not(m.make_iff(lt, want)), label);
            labels.push_back(label);
        }
    std::vector<std::string> answers = z3.run_answers();
    ASSERT_EQ(answers.size(), labels.size());
    for (size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i], "unsat") << labels[i];
}

TEST(FpInterpolation, NanAgainstOrderingUpToInfinity)
{
    testing::Z3Batch z3;
    std::vector<std::string> labels;
    // One mode per algorithm (McMillan's, the symmetric one, the inverse).
    for (int mode : {0, 2, 4}) {
        TermManager m;
        Configuration cfg;
        DpllSolver ds(&cfg.dpll, &m);
        itp::AtomClassifier groups;
        groups.solver = &ds;
        itp::TheoryAtomClassifier c(&groups);
        const Term_ *s = fp_var(m, "s"), *t = fp_var(m, "t");
        const Term_ *a = m.make_fp_equal(t, t), *b = m.make_fp_le(s, m.make_fp_neg(t));
        c.add_A_atom(a);
        c.add_B_atom(b);
        Configuration fc;
        fc.proof_generation = true;
        fc.interpolation = true;
        fc.theory.fp.mode = 2;
        fc.theory.fp.interpolation_mode = mode;
        fc.theory.fp.acdcl_single_propagation_limit = 100;
        fp::FpAcdclSolver solver(&fc.theory.fp, &m);
        for (TheoryLit l : {TheoryLit(b, false), TheoryLit(a, true)}) {
            solver.tell_atom(l.atom());
            solver.assume(l);
        }
        const std::string what = "itp mode " + std::to_string(mode);
        ASSERT_FALSE(solver.check(false)) << what;
        proof::Proof *p = solver.get_conflict_proof();
        ASSERT_NE(p, nullptr) << what;
        std::vector<fp::FpIntervalProof *> stack{dynamic_cast<fp::FpIntervalProof *>(p)};
        std::set<fp::FpIntervalProof *> seen;
        std::set<const Term_ *> asked;
        while (!stack.empty()) {
            fp::FpIntervalProof *n = stack.back();
            stack.pop_back();
            if (!n || !seen.insert(n).second) continue;
            if (auto *l = dynamic_cast<fp::FpIntervalLemma *>(n)) {
                const Term_ *cl = m.false_term;
                for (const fp::FpBoundLit &k : l->lits) {
                    TheoryLit tl = k.to_lit(&m);
                    cl = m.make_or(cl, tl.negated() ? m.make_not(tl.atom()) : tl.atom());
                }
                if (testing::Z3Batch::available() && asked.insert(cl).second) {
                    std::ostringstream text;
                    text << what << ": lemma not valid: " << outterm{&m, cl};
                    z3.add_check(m, m.make_not(cl), text.str());
                    labels.push_back(text.str());
                }
            } else if (auto *r = dynamic_cast<fp::FpIntervalRes *>(n)) {
                stack.push_back(r->first);
                for (auto &st : r->steps) stack.push_back(st.second);
            }
        }
        const Term_ *I = nullptr;
        try {
            I = solver.get_theory_interpolant(&c, p);
        } catch (const Exception &e) {
            ADD_FAILURE() << what << ": " << e.what();
        }
        proof::release(p);
        if (!I || !testing::Z3Batch::available()) continue;
        z3.add_check(m, m.make_and(m.make_not(a), m.make_not(I)), what + ": A implies I");
        labels.push_back(what + ": A implies I");
        z3.add_check(m, m.make_and(I, b), what + ": I refutes B");
        labels.push_back(what + ": I refutes B");
    }
    if (testing::Z3Batch::available()) {
        std::vector<std::string> answers = z3.run_answers();
        ASSERT_EQ(answers.size(), labels.size());
        for (size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i], "unsat") << labels[i];
    }
}

// A refuted by itself, B satisfiable: the interpolant must be false. Both
// sides hold an atom whose encoding is the constant false; the lazy
// engine's conflict must name the A atom that was assumed, not the B atom
// told later with the same encoding.
TEST(FpInterpolation, LazyConflictAmongAtomsOfOneEncoding)
{
    for (int itp_mode : {0, 4}) {
        Configuration cfg;
        cfg.interpolation = true;
        cfg.proof_generation = true;
        cfg.model_generation = false;
        cfg.preprocessor.toplevel_propagation = false;
        cfg.theory.fp.mode = 0;
        cfg.theory.fp.bv_combination_enabled = false;
        cfg.theory.fp.interpolation_mode = itp_mode;
        cfg.dpll.interpolation_mode = 2;
        Environment env(&cfg, false);
        TermManager &m = *env.get_term_manager();
        const Term_ *s = fp_var(m, "s"), *t = fp_var(m, "t"), *a = fp_var(m, "a"), *b = fp_var(m, "b");
        const Term_ *nan = m.make_fp_bits_number(QNumber(481L), 3, 5);
        auto c = [&](long v) { return m.make_fp_bits_number(QNumber(v), 3, 5); };
        int ga = env.new_interpolation_group(), gb = env.new_interpolation_group();
        env.set_interpolation_group(ga);
        env.assert_formula(m.make_fp_isneg(m.make_fp_abs(a)));
        env.assert_formula(m.make_not(m.make_fp_isnan(m.make_fp_abs(s))));
        env.set_interpolation_group(gb);
        env.assert_formula(m.make_or(m.make_fp_isneg(m.make_fp_add(m.make_fprounding_plus_inf(), b, b)),
                                     m.make_fp_isnan(m.make_fp_div(m.make_fprounding_even(), t, s))));
        env.assert_formula(m.make_not(m.make_fp_equal(m.make_fp_mul(m.make_fprounding_even(), s, c(0x82)),
                                                      m.make_fp_sub(m.make_fprounding_minus_inf(), c(0x87), t))));
        env.assert_formula(m.make_or(m.make_fp_isneg(m.make_fp_add(m.make_fprounding_even(), t, nan)), m.make_fp_iszero(t)));
        EXPECT_EQ(env.check(), 0);
        EXPECT_EQ(env.get_interpolant({ga}), m.false_term) << "interpolation mode " << itp_mode;
    }
}

// The lazy engine's interpolator: with equality inlining a conflict
// literal the classifier cannot colour is refused before anything is
// solved; without it, the same conflict goes to the interval engine, and
// an empty conflict is consistent there.
TEST(FpInterpolation, LazyInterpolatorRoutes)
{
    TermManager m;
    Configuration cfg;
    DpllSolver s(&cfg.dpll, &m);
    itp::AtomClassifier groups;
    groups.solver = &s;
    itp::TheoryAtomClassifier c(&groups);
    const Term_ *x = fp_var(m, "x"), *y = fp_var(m, "y");
    c.add_A_atom(m.make_fp_isnan(x));
    c.add_B_atom(m.make_fp_isnan(y));
    const Term_ *mixed = m.make_fp_lt(x, y);
    ASSERT_GT(c.classify_atom(mixed), itp::TheoryAtomClassifier::AB_COMMON);
    auto message = [&](bool eq_inlining, fp::FpBvProof &p) {
        fp::FpLazyBvInterpolator itp(&m, eq_inlining, static_cast<itp::Interpolator::Algorithm>(0));
        try {
            itp.get_interpolant(&c, &p);
        } catch (const fp::FpLazyBvInterpolator::error &e) {
            return "lazy: " + e.get_msg();
        } catch (const fp::FpIntervalInterpolator::error &e) {
            return "interval: " + e.get_msg();
        }
        return std::string("no error");
    };
    fp::FpBvProof conflict;
    conflict.lits = {TheoryLit(mixed, false), TheoryLit(mixed, true)};
    EXPECT_EQ(message(true, conflict), "lazy: bad status hyp");
    // The interval engine refutes the pair and its own interpolator, which
    // always tries equality inlining first, refuses the literal in turn.
    EXPECT_EQ(message(false, conflict), "interval: bad status hyp");
    fp::FpBvProof empty;
    EXPECT_EQ(message(false, empty), "lazy: Impossible to get an unsat proof with ACDCL");
}

} // namespace
} // namespace trux

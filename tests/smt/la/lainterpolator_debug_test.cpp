// The interpolator's debugging aids: the text dump of an LA proof (with and
// without colours, unknown nodes) and the interpolation check files, whose
// two queries z3 must find unsatisfiable for a right interpolant and
// satisfiable for a wrong one.
#include "smt/dpll/dpllsolver.h"
#include "smt/itp/tclassifier.h"
#include "smt/la/laitpmapper.h"
#include "smt/la/lainterpolator.h"
#include "smt/la/laproof.h"
#include "smt/la/termmapper.h"
#include "smt/la/lazproof.h"
#include "smt/proof/proofmanager.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/theorysolver.h"
#include "smt/utils/configuration.h"

#include "oracles.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <unistd.h>

namespace trux {
namespace la {
namespace {

struct LaItpDumpFixture : ::testing::Test {
    TermManager mgr;
    Configuration cfg;
    DpllSolver dpll{&cfg.dpll, &mgr};
    itp::AtomClassifier ac;
    LinearTermMapper lm{&mgr};
    hsh::HashMap<int, TheoryEq *> teqs;
    LaItpMapper im{&mgr, &lm, teqs};
    Interpolator itp{&mgr, &im};
    const Term_ *x = mgr.make_constant(mgr.make_symbol("x", mgr.real_type));
    const Term_ *y = mgr.make_constant(mgr.make_symbol("y", mgr.real_type));
    // A: 0 <= x (and y <= x, which the refutation does not use); B:
    // x <= -1.
    const Term_ *a1 = nullptr, *a2 = nullptr, *b1 = nullptr;
    int c1 = 0, c2 = 0, c3 = 0;
    LaItpDumpFixture()
    {
        ac.solver = &dpll;
        a1 = mgr.make_leq(y, x);
        a2 = mgr.make_leq(mgr.make_number(0), x);
        b1 = mgr.make_leq(x, mgr.make_number(-1));
        c1 = lm.map_term(a1, false, nullptr, true);
        c2 = lm.map_term(a2, false, nullptr, true);
        c3 = lm.map_term(b1, false, nullptr, true);
    }
    // (0 <= x) + (x <= -1): -1 >= 0.
    proof::Proof *refutation()
    {
        return new LaComb(nullptr, new LaHyp(c2, 0), nullptr, new LaHyp(c3, 0), 0, 0, 0);
    }
    std::string dump(proof::Proof *p, itp::TheoryAtomClassifier *c)
    {
        ::testing::internal::CaptureStdout();
        itp.debug_dump(p, c);
        return ::testing::internal::GetCapturedStdout();
    }
};

TEST_F(LaItpDumpFixture, ProofText)
{
    proof::Proof *p = refutation();
    std::string plain = dump(p, nullptr);
    // Nested by depth, one node a line, the summands of the hypotheses.
    std::istringstream lines(plain);
    std::string l0, l1, l2;
    std::getline(lines, l0);
    std::getline(lines, l1);
    std::getline(lines, l2);
    EXPECT_EQ(l0, "(LACOMB: 1 1");
    EXPECT_EQ(l1.rfind(" (LAHYP: " + std::to_string(c2) + " 0 -> ", 0), 0u) << plain;
    EXPECT_EQ(l2.rfind(" (LAHYP: " + std::to_string(c3) + " 0 -> ", 0), 0u) << plain;
    EXPECT_EQ(plain.substr(plain.size() - 3), "))\n");
    EXPECT_EQ(plain.find("A_LOCAL"), std::string::npos);
    // With a classifier each hypothesis shows its literal and colour.
    itp::TheoryAtomClassifier tc(&ac);
    tc.add_A_atom(a1);
    tc.add_A_atom(a2);
    tc.add_B_atom(b1);
    // Colours by symbols: x is common, y A-local.
    std::string coloured = dump(p, &tc);
    EXPECT_NE(coloured.find(a2->to_str() + " AB_COMMON)"), std::string::npos) << coloured;
    EXPECT_NE(coloured.find(b1->to_str() + " AB_COMMON)"), std::string::npos) << coloured;
    auto *h1 = new LaHyp(c1, 0);
    EXPECT_NE(dump(h1, &tc).find(a1->to_str() + " A_LOCAL)"), std::string::npos);
    proof::release(h1);
    proof::release(p);

    auto *t = new laz::LaZTighteningProof();
    t->constraints = {c1, c2};
    t->coeffs = {QNumber(3L)};
    t->divisor = QNumber(2L);
    std::string tight = dump(t, nullptr);
    EXPECT_EQ(tight, "(LATIGHTHYP: " + std::to_string(c2) + " 3*" + std::to_string(c1) + " )\n");
    proof::release(t);
    // The disequality node takes over its references to both branches.
    auto *n = new LaNeq(c1, new LaHyp(0, 0), new LaCombImp(c2, 0, new LaHyp(0, 0)));
    std::string neq = dump(n, nullptr);
    EXPECT_EQ(neq.rfind("(LANEQ: " + std::to_string(c1) + "\n (LAHYP: 0 0 -> ", 0), 0u) << neq;
    EXPECT_NE(neq.find("\n (LACOMBIMP: " + std::to_string(c2) + " 0 -> "), std::string::npos) << neq;
    EXPECT_NE(neq.find("\n  (LAHYP: 0 0 -> "), std::string::npos) << neq;
    proof::release(n);
    std::string null_dump = dump(nullptr, nullptr);
    EXPECT_EQ(null_dump.rfind("(UNKNOWN: ", 0), 0u);
    EXPECT_EQ(null_dump.substr(null_dump.size() - 2), ")\n");
}

// The check files name the proof's A and B hypotheses; z3 decides them.
TEST_F(LaItpDumpFixture, InterpolationCheckFiles)
{
    if (!zelk_test::have_oracle("z3")) GTEST_SKIP() << "z3 not installed";
    char tmpl[] = "/tmp/la_itp_check_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(tmpl);
    itp::TheoryAtomClassifier tc(&ac);
    tc.add_A_atom(a2);
    tc.add_B_atom(b1);
    proof::Proof *p = refutation();
    itp.debug_dump_interpolation_check(&tc, p, a2);                       // 0 <= x: right
    itp.debug_dump_interpolation_check(&tc, p, mgr.make_leq(y, x));        // not implied by A
    proof::release(p);
    auto z3 = [&](const std::string &f) {
        // The printer writes numerals in real context as (to_real k), which
        // z3 reads only outside the QF_LRA logic.
        std::string cmd = "grep -v set-logic " + f + " | z3 -in 2>&1";
        FILE *pipe = popen(cmd.c_str(), "r");
        char buf[256] = {0};
        std::string out;
        while (pipe && fgets(buf, sizeof buf, pipe)) out += buf;
        if (pipe) pclose(pipe);
        return out;
    };
    EXPECT_EQ(z3("la_a_imp_itp.001.smt2"), "unsat\n");
    EXPECT_EQ(z3("la_b_and_itp.001.smt2"), "unsat\n");
    EXPECT_EQ(z3("la_a_imp_itp.002.smt2"), "sat\n");
    for (const char *f : {"la_a.001.smt2", "la_b.001.smt2", "la_itp.001.smt2", "la_itp.002.smt2"})
        EXPECT_TRUE(std::filesystem::exists(f)) << f;
    std::ifstream in("la_itp.001.smt2");
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_NE(ss.str().find("QF_LRA"), std::string::npos) << ss.str();
    std::filesystem::current_path(old);
    std::filesystem::remove_all(tmpl);
}

// The exported form of LA proofs, node by node: numerals for missing
// coefficients, hypotheses on an equality's halves, the hypothesis made
// for an implied literal, lemmas and tightening steps; a node of a class
// outside the vocabulary gives no proof at all.
TEST_F(LaItpDumpFixture, ExternalProofShapes)
{
    std::function<std::string(ExternalProof *)> text = [&](ExternalProof *e) -> std::string {
        if (!e) return "null";
        if (e->is_term()) return e->get_term()->to_str();
        std::string r = std::string("(") + e->get_name();
        for (size_t i = 0; i < e->get_arity(); ++i) r += " " + text(e->get_child(i));
        return r + ")";
    };
    auto num = [&](long k) { return mgr.make_number(k)->to_str(); };
    const std::string A2 = a2->to_str(), B1 = b1->to_str(), NA2 = mgr.make_not(a2)->to_str();
    auto *tight = new laz::LaZTighteningProof();
    tight->constraints = {c2};
    tight->divisor = QNumber(2L);
    struct Foreign : dpll::proof::TheoryProof {
        Foreign() : dpll::proof::TheoryProof(nullptr, nullptr) {}
    };
    struct Case {
        const char *what;
        proof::Proof *p;
        std::string want;
    };
    Case cases[] = {
        {"no coefficients", refutation(), "(la-comb " + num(1) + " (la-hyp " + A2 + ") " + num(1) + " (la-hyp " + B1 + "))"},
        {"<= half of an equality", new LaHyp(c2, -1), "(la-hyp-eq " + num(-1) + " " + A2 + ")"},
        {"implied literal on side -1", new LaCombImp(c2, -1, new LaHyp(c3, 0)),
         "(la-comb " + num(1) + " (la-hyp-eq " + num(1) + " " + NA2 + ") " + num(1) + " (la-hyp " + B1 + "))"},
        {"two-literal lemma", new laz::LaZBBLemma(TheoryLit(a2, false), TheoryLit(b1, true), tlit_Undef),
         "(la-branch-and-bound-lemma " + A2 + " " + mgr.make_not(b1)->to_str() + ")"},
        {"one-constraint tightening", tight, "(la-tight " + num(2) + " " + num(1) + " " + A2 + ")"},
        {"unit lemma", new LaUnitLemma(TheoryLit(a2, true)), "(la-unit " + NA2 + ")"},
        {"other node class", new LaComb(nullptr, new LaHyp(c2, 0), nullptr, new Foreign(), 0, 0, 0), "null"},
        {"hypothesis without literal", new LaHyp(c3 + 10, 0), "null"},
    };
    for (Case &c : cases) {
        {
            ProofManager pm;
            EXPECT_EQ(text(itp.get_external_proof(&pm, c.p)), c.want) << c.what;
        }
        proof::release(c.p);
    }
}

} // namespace
} // namespace la
} // namespace trux

// Theory interpolants through the theory manager: QF_UF formulas split into
// an A and a B group are refuted by the CDCL engine with proofs; for every
// theory lemma of the proof the manager's interpolant (from the EUF solver)
// is implied by the lemma's A literals, inconsistent with its B literals
// and over symbols of both groups (checked with z3).
#include "smt/combination/theorymanager.h"

#include "smt/dpll/dpllproof.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/dpll/tseitincnfgenerator.h"
#include "smt/itp/tclassifier.h"
#include "smt/terms/stdtermsimplifier.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "tests/smt/termsimplifications/termoracle.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace trux {
namespace {

// Two worklist walks, one over terms and one over proof nodes, serve a single randomized test.
// Each round puts a fresh solver, theory manager and classifier over one shared term manager,
// feeds them up to eight small formulas, and goes on to the proof only if solving reports
// unsatisfiable. Each theory lemma then adds two z3 queries and one descriptive text. The queries
// run as one batch after the last round, so the order in which they were added is what ties an
// answer back to its lemma.
void symbols_of(const TermManager &m, const Term_ *t, std::set<const Symbol *> &out)
{
    std::vector<const Term_ *> st{t};
    while (!st.empty()) {
        const Term_ *u = st.back();
        st.pop_back();
        if (!m.is_interpreted(u->symbol))
            out.insert(u->symbol);
        for (uint64_t i = 0; i < u->arity(); ++i)
            st.push_back(u->children[i]);
    }
}

// The theory lemmas of a proof DAG.
void lemmas_of(const proof::Proof *p, std::vector<const dpll::proof::TheoryLemma *> &out)
{
    // Resolution chains can share sub-proofs, so without this set a shared lemma would be reported
    // once per path leading to it.
    std::set<const proof::Proof *> seen;
    std::vector<const proof::Proof *> st{p};
    while (!st.empty()) {
        const proof::Proof *q = st.back();
        st.pop_back();
        if (!q || !seen.insert(q).second)
            continue;
        if (auto *t = dynamic_cast<const dpll::proof::TheoryLemma *>(q)) {
            out.push_back(t);
        } else if (auto *ch = dynamic_cast<const dpll::proof::BooleanResolutionChain *>(q)) {
            // A chain's premises are its start node and the second member of each step; a node of
            // any other kind ends the walk there.
            st.push_back(ch->get_start());
            for (auto &s : ch->get_steps())
                st.push_back(s.second);
        }
    }
}

TEST(TheoryManagerItp, LemmaInterpolantsCheckedByZ3)
{
    if (!testing::Z3Batch::available())
        GTEST_SKIP() << "z3 not installed";
    TermManager mgr;
    StdTermSimplifier simp(&mgr);
    mgr.simplifier = &simp;
    mgr.simplification_enabled = true;
    const Type *I = mgr.int_type;
    const Symbol *f = mgr.make_symbol("f", mgr.get_function_type({I}, I));
    const Symbol *P = mgr.make_symbol("P", mgr.get_function_type({I}, mgr.bool_type));
    std::mt19937 rng(31);
    testing::Z3Batch z3;
    std::vector<std::string> texts;
    int refuted = 0;
    // The limit on texts is tested only between rounds, so a round with several lemmas may end
    // above 150.
    for (int round = 0; round < 3000 && texts.size() < 150; ++round) {
        std::vector<const Term_ *> pool;
        for (int i = 0; i < 4; ++i)
            pool.push_back(mgr.make_constant(mgr.make_symbol("c" + std::to_string(i), I)));
        // Each new term joins the pool at once, so later picks can nest, as in f(f(c0)).
        for (int i = 0; i < 3; ++i)
            pool.push_back(mgr.make_uninterpreted_function(f, {pool[rng() % pool.size()]}));
        std::vector<const Term_ *> atoms;
        for (int i = 0; i < 7; ++i) {
            const Term_ *x = pool[rng() % pool.size()], *y = pool[rng() % pool.size()];
            const Term_ *a = rng() % 4 == 0 ? mgr.make_uninterpreted_function(P, {x}) : mgr.make_equal(x, y);
            // With simplification on, an equality such as c0 = c0 can collapse to a constant; only
            // terms with arguments are kept as atoms.
            if (a->symbol->arity > 0)
                atoms.push_back(a);
        }
        if (atoms.size() < 2)
            continue;
        Configuration cfg;
        cfg.proof_generation = true;
        cfg.interpolation = true;
        DpllSolver s(&cfg.dpll, &mgr);
        TheoryManager th(&cfg.theory, &mgr, &s);
        s.set_theory_manager(&th);
        itp::AtomClassifier ac;
        ac.solver = &s;
        th.set_classifier(&ac);
        int ga = ac.new_group_index(), gb = ac.new_group_index();
        DpllClauseSink sink(&mgr, &s);
        TseitinCNFGenerator<DpllClauseSink> gen(&mgr, &sink, true);
        std::set<const Symbol *> sym_a, sym_b;
        for (int k = 0; k < 8; ++k) {
            const Term_ *a = atoms[rng() % atoms.size()], *b = atoms[rng() % atoms.size()];
            const Term_ *la = rng() % 2 ? mgr.make_not(a) : a, *lb = rng() % 2 ? mgr.make_not(b) : b;
            bool two = rng() % 3 != 0;
            const Term_ *fml = two ? mgr.make_or(la, lb) : la;
            if (fml == mgr.true_term || fml == mgr.false_term)
                continue;
            // A unit formula contains only a, although b was drawn too. Without this, the loop
            // below would register b in a group whose formula does not mention it.
            if (!two)
                b = a;
            bool in_a = rng() % 2;
            ac.cur_group = in_a ? ga : gb;
            gen(fml);
            symbols_of(mgr, fml, in_a ? sym_a : sym_b);
            // An atom drawn for both groups over the round is registered in both, which makes it
            // shared.
            for (const Term_ *t : {a, b}) {
                int v = s.proxy_for_term(t);
                if (v >= 0)
                    ac.add_atom(v, in_a ? ga : gb);
            }
        }
        if (s.solve())
            continue;
        ++refuted;
        ac.set_A_groups({ga});
        ac.build_symbols_sets();
        std::vector<const dpll::proof::TheoryLemma *> lemmas;
        lemmas_of(s.get_unsat_proof(), lemmas);
        for (const dpll::proof::TheoryLemma *l : lemmas) {
            itp::TheoryAtomClassifier tc(&ac);
            tc.add_clause(*l->get_clause(), false);
            const Term_ *itp = th.get_theory_interpolant(&tc, l->get_theory_proof());
            ASSERT_NE(itp, nullptr);
            // The lemma's negation, split: literals of A-only atoms form A.
            const Term_ *A = mgr.true_term, *B = mgr.true_term;
            for (dpll::Lit q : *l->get_clause()) {
                int v = dpll::var(q);
                const Term_ *t = s.var_term(v);
                // A negated literal contributes its plain atom: the lemma (not x = y) or x = z
                // yields x = y and not x = z.
                const Term_ *neg = dpll::sign(q) ? t : mgr.make_not(t);
                // Shared atoms go to the B side; only atoms exclusive to A strengthen A.
                if (ac.atom_is_of_A(v) && !ac.atom_is_of_B(v))
                    A = mgr.make_and(A, neg);
                else
                    B = mgr.make_and(B, neg);
            }
            std::set<const Symbol *> si;
            symbols_of(mgr, itp, si);
            // The symbol sets cover the whole round's formulas, not just this lemma's literals.
            for (const Symbol *x : si)
                ASSERT_TRUE(sym_a.count(x) && sym_b.count(x)) << "round " << round << ": " << x->name << " in "
                                                              << itp->to_str();
            z3.add_check(mgr, mgr.make_and(A, mgr.make_not(itp)), "A and not I, round " + std::to_string(round));
            z3.add_check(mgr, mgr.make_and(itp, B), "I and B, round " + std::to_string(round));
            texts.push_back("A: " + A->to_str() + "\nB: " + B->to_str() + "\nI: " + itp->to_str());
        }
    }
    std::vector<std::string> answers = z3.run_answers();
    // This must be fatal, because the loop indexes texts by i / 2: answers 6 and 7 both belong to
    // texts[3].
    ASSERT_EQ(answers.size(), 2 * texts.size());
    for (size_t i = 0; i < answers.size(); ++i)
        EXPECT_EQ(answers[i], "unsat") << "query " << i << "\n" << texts[i / 2];
    // These floors keep the test from passing with hardly any refutations or lemmas examined.
    EXPECT_GT(refuted, 40);
    EXPECT_GT(texts.size(), 60u);
}

} // namespace
} // namespace trux

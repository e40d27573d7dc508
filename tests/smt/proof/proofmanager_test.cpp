// Exported proofs through the function API: on random unsatisfiable EUF
// and LRA problems the exported DAG is a resolution refutation (every
// "res-chain" node resolves to the clause its parent uses, the root to the
// empty clause), every "theory-lemma" clause is valid (checked with z3),
// ids grow from children to parents, leaves are shared, and the manager
// outlives later checks.
#include "smt/api/parvend.h"
#include "tests/smt/termsimplifications/termoracle.h"
#include "smt/api/parvendinternal.h"
#include "smt/dpll/dpllproof.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/proof/proofmanager.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>

namespace trux {
namespace {

using Clause = std::set<const Term_ *>; // literal terms

struct Checker {
    explicit Checker(TermManager &mgr) : m(mgr) {}
    TermManager &m;
    std::map<size_t, Clause> clauses;
    std::vector<const Term_ *> lemmas;
    int hyps = 0, chains = 0;
    std::set<std::string> theory_rules; // rules of the theory proofs below lemmas

    const Term_ *neg(const Term_ *t) { return t->symbol == m.not_symbol ? t->children[0] : m.make_not(t); }

    // The rule names of a theory proof and of all its sub-proofs.
    void collect_rules(trux_proof p)
    {
        if (trux_proof_is_term(p)) return;
        theory_rules.insert(trux_proof_get_name(p));
        for (size_t i = 0; i < trux_proof_get_arity(p); ++i) collect_rules(trux_proof_get_child(p, i));
    }

    // The clause a node stands for; checks ids and resolution on the way.
    Clause clause_of(trux_proof p)
    {
        size_t id = trux_proof_id(p);
        auto it = clauses.find(id);
        if (it != clauses.end()) return it->second;
        Clause c;
        std::string name = trux_proof_get_name(p);
        size_t n = trux_proof_get_arity(p);
        for (size_t i = 0; i < n; ++i) EXPECT_LT(trux_proof_id(trux_proof_get_child(p, i)), id);
        EXPECT_EQ(trux_proof_get_child(p, n).object, nullptr);
        if (name == "clause-hyp" || name == "theory-lemma") {
            for (size_t i = 0; i < n; ++i) {
                trux_proof ch = trux_proof_get_child(p, i);
                if (trux_proof_is_term(ch))
                    c.insert(static_cast<const Term_ *>(trux_proof_get_term(ch).object));
                else
                    collect_rules(ch);
            }
            if (name == "theory-lemma") {
                const Term_ *d = m.false_term;
                for (const Term_ *l : c) d = m.make_or(d, l);
                lemmas.push_back(d);
            } else {
                ++hyps;
            }
        } else {
            EXPECT_EQ(name, "res-chain");
            ++chains;
            c = clause_of(trux_proof_get_child(p, 0));
            for (size_t i = 1; i + 1 < n; i += 2) {
                const Term_ *pivot = static_cast<const Term_ *>(trux_proof_get_term(trux_proof_get_child(p, i)).object);
                Clause d = clause_of(trux_proof_get_child(p, i + 1));
                bool pos = d.count(pivot) && c.count(neg(pivot));
                bool negp = d.count(neg(pivot)) && c.count(pivot);
                EXPECT_TRUE(pos || negp) << "pivot " << pivot->to_str() << " does not clash";
                c.erase(pivot);
                c.erase(neg(pivot));
                d.erase(pivot);
                d.erase(neg(pivot));
                c.insert(d.begin(), d.end());
            }
        }
        clauses[id] = c;
        return c;
    }
};

TEST(ProofExport, RandomRefutationsAreSoundResolutionProofs)
{
    bool z3_ok = testing::Z3Batch::available();
    testing::Z3Batch z3;
    int refutations = 0;
    std::set<std::string> rules;
    std::vector<trux_env> envs;
    // Theories: equality, real arithmetic, integer arithmetic (its lemmas
    // must be valid over the integers).
    for (int theory = 0; theory < 3; ++theory) {
        for (unsigned seed = 1; seed <= 50; ++seed) {
            trux_config cfg = trux_create_config();
            trux_set_option(cfg, "proof_generation", "true");
            trux_set_option(cfg, "preprocessor.toplevel_propagation", "false");
            // Half of the proofs are simplified before they are exported.
            trux_set_option(cfg, "dpll.proof_simplification", seed % 2 ? "true" : "false");
            trux_env env = trux_create_env(cfg);
            trux_destroy_config(cfg);
            envs.push_back(env);
            TermManager &m = *api::mgr_of(env);
            std::mt19937 rng(seed * 31 + static_cast<unsigned>(theory));
            const Type *t = theory == 0 ? m.get_simple_type("U") : theory == 1 ? m.real_type : m.int_type;
            std::vector<const Term_ *> vars;
            for (int i = 0; i < 4; ++i) vars.push_back(m.make_constant(m.make_symbol("v" + std::to_string(i), t)));
            const Symbol *f = theory == 0 ? m.make_symbol("f", m.get_function_type({t}, t)) : nullptr;
            auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
            auto term = [&]() { return f && pick(3) == 0 ? m.make_term(f, {vars[pick(4)]}) : vars[pick(4)]; };
            auto atom = [&]() -> const Term_ * {
                if (theory == 0) return m.make_equal(term(), term());
                // Even coefficients over the integers: odd bounds and
                // equalities then need integer reasoning.
                int c = theory == 2 ? 2 : 1;
                const Term_ *l = m.make_plus(m.make_times(m.make_number(c * (pick(5) - 2)), vars[pick(4)]),
                                             m.make_times(m.make_number(c * (pick(5) - 2)), vars[pick(4)]));
                if (theory == 2 && pick(3) == 0) return m.make_equal(l, m.make_number(pick(7) - 3));
                return m.make_leq(l, m.make_number(pick(7) - 3));
            };
            bool trivial = false;
            for (int i = 0; i < 12; ++i) {
                const Term_ *c = pick(2) ? m.make_not(atom()) : atom();
                for (int k = pick(3); k > 0; --k) c = m.make_or(c, pick(2) ? m.make_not(atom()) : atom());
                trivial = trivial || c == m.false_term;
                trux_assert_formula(env, api::mk(c));
            }
            if (trux_solve(env) != TRUX_UNSAT) {
                EXPECT_EQ(trux_get_proof_manager(env).object, nullptr);
                continue;
            }
            trux_proof_manager pm = trux_get_proof_manager(env);
            // A formula false by construction may leave no proof to export.
            if (trivial && !pm.object) continue;
            ++refutations;
            ASSERT_NE(pm.object, nullptr) << "theory " << theory << " seed " << seed;
            trux_proof root = trux_get_proof(pm);
            ASSERT_NE(root.object, nullptr);
            EXPECT_EQ(trux_get_proof(pm).object, root.object);
            Checker ck(m);
            EXPECT_TRUE(ck.clause_of(root).empty()) << "seed " << seed;
            rules.insert(ck.theory_rules.begin(), ck.theory_rules.end());
            if (z3_ok) {
                for (const Term_ *l : ck.lemmas) z3.add_check(m, m.make_not(l), "lemma");
            }
            // The manager keeps its proof across later checks.
            trux_push_backtrack_point(env);
            trux_solve(env);
            trux_pop_backtrack_point(env);
            EXPECT_EQ(trux_get_proof(pm).object, root.object);
            trux_destroy_proof_manager(pm);
        }
    }
    if (z3_ok) {
        std::vector<std::string> answers = z3.run_answers();
        ASSERT_EQ(answers.size(), z3.size());
        for (const std::string &a : answers) EXPECT_EQ(a, "unsat") << "a theory lemma is not valid";
    }
    EXPECT_GT(refutations, 15);
    // Both theories export the proofs of their lemmas.
    EXPECT_TRUE(rules.count("la-comb")) << "no linear arithmetic proof exported";
    EXPECT_TRUE(rules.count("euf-neq")) << "no equality proof exported";
    for (trux_env e : envs) trux_destroy_env(e);
}

TEST(ProofExport, NodesAndLeaves)
{
    trux_config cfg = trux_create_config();
    trux_set_option(cfg, "proof_generation", "true");
    trux_set_option(cfg, "preprocessor.toplevel_propagation", "false");
    trux_env env = trux_create_env(cfg);
    trux_destroy_config(cfg);
    trux_type bt = trux_get_bool_type(env);
    trux_term a = trux_make_constant(env, trux_declare_function(env, "a", bt));
    trux_assert_formula(env, a);
    EXPECT_EQ(trux_solve(env), TRUX_SAT);
    EXPECT_EQ(trux_get_proof_manager(env).object, nullptr);
    trux_assert_formula(env, trux_make_not(env, a));
    ASSERT_EQ(trux_solve(env), TRUX_UNSAT);
    trux_proof_manager pm = trux_get_proof_manager(env);
    trux_proof root = trux_get_proof(pm);
    ASSERT_NE(root.object, nullptr);
    EXPECT_EQ(trux_proof_is_term(root), 0);
    EXPECT_EQ(trux_proof_get_term(root).object, nullptr);
    // Find a leaf and check the leaf accessors.
    trux_proof p = root;
    while (!trux_proof_is_term(p)) p = trux_proof_get_child(p, 0);
    EXPECT_EQ(trux_proof_get_name(p), nullptr);
    EXPECT_EQ(trux_proof_get_arity(p), 0u);
    EXPECT_EQ(trux_proof_get_child(p, 0).object, nullptr);
    EXPECT_GE(trux_proof_id(p), 1u);
    trux_destroy_proof_manager(pm);
    trux_destroy_proof_manager(trux_proof_manager{nullptr});
    trux_destroy_env(env);
}

// Integer refutations export the rules of their integer steps: equality
// elimination, tightening and branch and bound, each under the options
// that make the solver use it; every exported lemma is valid (z3).
TEST(ProofExport, IntegerStepsHaveTheirRules)
{
    struct Case {
        const char *what;
        std::function<const Term_ *(TermManager &, const Term_ *, const Term_ *)> formula; // over integers x, y
        std::vector<std::pair<const char *, const char *>> options;
        std::vector<const char *> rules; // one of them is exported
    };
    // a = 2x + s and b = 2y + s in the window [t, t + 1] of width 2 are
    // equal: a and b have the parity of s.
    auto window = [&](TermManager &m, const Term_ *x, const Term_ *y) {
        auto mk = [&](const char *n) { return m.make_constant(m.make_symbol(n, m.int_type)); };
        const Term_ *a = mk("a"), *b = mk("b"), *s = mk("s"), *t = mk("t");
        const Term_ *f = m.true_term;
        for (auto [u, v] : {std::make_pair(a, x), std::make_pair(b, y)}) {
            f = m.make_and(f, m.make_equal(u, m.make_plus(m.make_times(m.make_number(2), v), s)));
            f = m.make_and(f, m.make_and(m.make_leq(t, u), m.make_leq(u, m.make_plus(t, m.make_number(1)))));
        }
        // Bounds on s and t keep the search without equality elimination short.
        for (const Term_ *u : {s, t})
            f = m.make_and(f, m.make_and(m.make_leq(m.make_number(0), u), m.make_leq(u, m.make_number(3))));
        return m.make_and(f, m.make_not(m.make_equal(a, b)));
    };
    const std::vector<Case> cases = {
        {"parity window", window, {}, {"la-dioph", "la-tight", "la-branch-and-bound", "la-branch-and-bound-lemma"}},
        {"parity window without equality elimination",
         window,
         {{"theory.la.laz_equality_elimination", "false"}},
         {"la-tight", "la-branch-and-bound", "la-branch-and-bound-lemma"}},
        {"parity window without equality elimination and cuts",
         window,
         {{"theory.la.laz_equality_elimination", "false"}, {"theory.la.laz_cuts_from_proofs_mode", "0"}},
         {"la-branch-and-bound", "la-branch-and-bound-lemma"}},
    };
    bool z3_ok = testing::Z3Batch::available();
    for (const Case &c : cases) {
        trux_config cfg = trux_create_config();
        trux_set_option(cfg, "proof_generation", "true");
        trux_set_option(cfg, "preprocessor.toplevel_propagation", "false");
        for (auto &o : c.options) trux_set_option(cfg, o.first, o.second);
        trux_env env = trux_create_env(cfg);
        trux_destroy_config(cfg);
        TermManager &m = *api::mgr_of(env);
        const Term_ *x = m.make_constant(m.make_symbol("x", m.int_type));
        const Term_ *y = m.make_constant(m.make_symbol("y", m.int_type));
        trux_assert_formula(env, api::mk(c.formula(m, x, y)));
        ASSERT_EQ(trux_solve(env), TRUX_UNSAT) << c.what;
        trux_proof_manager pm = trux_get_proof_manager(env);
        if (!pm.object) { ADD_FAILURE() << c.what << ": no proof"; trux_destroy_env(env); continue; }
        Checker ck(m);
        EXPECT_TRUE(ck.clause_of(trux_get_proof(pm)).empty());
        bool found = false;
        for (const char *r : c.rules) found = found || ck.theory_rules.count(r);
        std::string names;
        for (const std::string &r : ck.theory_rules) names += r + " ";
        EXPECT_TRUE(found) << c.what << ": " << names;
        if (z3_ok) {
            testing::Z3Batch z3;
            for (const Term_ *l : ck.lemmas) z3.add_check(m, m.make_not(l), "lemma");
            EXPECT_TRUE(z3.run().empty()) << c.what << ": a lemma is not valid";
        }
        trux_destroy_proof_manager(pm);
        trux_destroy_env(env);
    }
}

} // namespace
// The export of a hand-made proof: ids from 1 in order of making, children
// before parents; one leaf per term and one node per shared hypothesis; a
// negative literal as the negated atom, a pivot as the atom itself; a
// chain without steps and the empty clause; a lemma whose theory exports
// nothing; a second get makes nothing new.
TEST(ProofExport, HandMadeProof)
{
    TermManager m;
    Configuration cfg;
    DpllSolver s(&cfg.dpll, &m);
    const Term_ *a = m.make_constant(m.make_symbol("a", m.bool_type));
    const Term_ *b = m.make_constant(m.make_symbol("b", m.bool_type));
    int va = -1, vb = -1;
    s.make_proxy(a, &va);
    s.make_proxy(b, &vb);
    using dpll::mk_lit;
    auto clause = [](std::vector<dpll::Lit> ls) { return dpll::Clause_new(false, 0, ls, false, false); };
    auto *ab = new dpll::proof::ClauseHyp(clause({mk_lit(va), mk_lit(vb)}));
    auto *nb = new dpll::proof::ClauseHyp(clause({mk_lit(vb, true)}));
    auto *lem = new dpll::proof::TheoryLemma(clause({mk_lit(va, true)}), nullptr);
    auto *empty = new dpll::proof::ClauseHyp(clause({}));
    // (a b) -b- (~b) gives (a); -a- (~a) gives the empty clause; the
    // hypothesis (~b) is used twice.
    auto *c1 = new dpll::proof::BooleanResolutionChain(ab);
    c1->add_to_chain(mk_lit(vb, true), proof::share(nb));
    auto *c0 = new dpll::proof::BooleanResolutionChain(c1);
    auto *root = new dpll::proof::BooleanResolutionChain(c0);
    root->add_to_chain(mk_lit(va, true), lem);
    root->add_to_chain(mk_lit(vb, true), nb);
    auto *side = new dpll::proof::BooleanResolutionChain(empty);
    root->add_to_chain(mk_lit(va), side);
    ProofManager pm(&m, &s, nullptr, root);
    proof::release(root);
    ExternalProof *r = pm.get();
    size_t made = pm.num_nodes();
    EXPECT_EQ(pm.get(), r);
    EXPECT_EQ(pm.num_nodes(), made);
    std::set<uint64_t> ids;
    std::vector<const ExternalProof *> st{r};
    std::set<const ExternalProof *> seen;
    while (!st.empty()) {
        const ExternalProof *e = st.back();
        st.pop_back();
        if (!seen.insert(e).second) continue;
        ids.insert(e->get_id());
        EXPECT_EQ(e->get_child(e->get_arity()), nullptr);
        for (size_t i = 0; i < e->get_arity(); ++i) {
            EXPECT_LT(e->get_child(i)->get_id(), e->get_id());
            st.push_back(e->get_child(i));
        }
    }
    EXPECT_EQ(ids.size(), made);
    EXPECT_EQ(*ids.begin(), 1u);
    EXPECT_EQ(*ids.rbegin(), made);
    // root: c0's node, then (leaf a, lemma), (leaf b, ~b), (leaf a, side).
    ASSERT_STREQ(r->get_name(), "res-chain");
    ASSERT_EQ(r->get_arity(), 7u);
    EXPECT_EQ(r->get_term(), nullptr);
    EXPECT_EQ(r->get_child(1)->get_term(), a);
    EXPECT_EQ(r->get_child(3)->get_term(), b);
    EXPECT_EQ(r->get_child(5), r->get_child(1));
    const ExternalProof *n0 = r->get_child(0), *n1 = n0->get_child(0);
    ASSERT_STREQ(n0->get_name(), "res-chain");
    EXPECT_EQ(n0->get_arity(), 1u);
    ASSERT_EQ(n1->get_arity(), 3u);
    EXPECT_EQ(n1->get_child(2), r->get_child(4)) << "one node for the shared hypothesis";
    EXPECT_STREQ(r->get_child(4)->get_name(), "clause-hyp");
    EXPECT_EQ(r->get_child(4)->get_child(0)->get_term(), m.make_not(b));
    const ExternalProof *l = r->get_child(2);
    EXPECT_STREQ(l->get_name(), "theory-lemma");
    ASSERT_EQ(l->get_arity(), 1u);
    EXPECT_EQ(l->get_child(0)->get_term(), m.make_not(a));
    const ExternalProof *e = r->get_child(6)->get_child(0);
    EXPECT_STREQ(e->get_name(), "clause-hyp");
    EXPECT_EQ(e->get_arity(), 0u);
    EXPECT_EQ(e->get_name() != nullptr && r->get_child(1)->get_name() == nullptr, true);
    EXPECT_EQ(r->get_child(1)->get_arity(), 0u);
}

} // namespace trux

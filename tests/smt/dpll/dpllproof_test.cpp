// Resolution proofs logged by the CDCL engine, checked by a small checker
// that knows nothing of the engine: the clause of every node is recomputed
// (hypotheses must be input clauses or assumption units, each chain step
// must resolve on a literal present with opposite signs, theory lemmas must
// be valid by the naive congruence closure) and the proof of
// unsatisfiability must end in the empty clause.
#include "smt/combination/theorymanager.h"
#include "smt/dpll/dpllproof.h"
#include "smt/dpll/dplltheory.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/dpll/tseitincnfgenerator.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "tests/smt/dpll/cnfsupport.h"
#include "tests/smt/euf/eufreference.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include "campaign.h"

namespace trux {
namespace {

using dpll::Lit;
using dpll::mk_lit;
using LitSet = std::set<Lit>;

// Independent checker.
struct ProofChecker {
    // Clauses are kept as sets, so a hypothesis matches whatever the order or repetition of its
    // literals: (x1 x0 x1) is found as {x0, x1}.
    std::set<LitSet> inputs;         // allowed hypotheses
    // Positive or negative literals that may stand as one-literal leaves. The sign counts:
    // allowing x2 does not allow its negation.
    std::set<Lit> assumptions;       // allowed assumption units
    // The default rejects every lemma, so a purely propositional test fails if a theory lemma
    // turns up in its proof. The QF_UF test installs a real check.
    std::function<bool(const LitSet &)> theory_valid = [](const LitSet &) { return false; };
    // Keyed by node address, so a sub-proof shared by several chains is computed once. An entry is
    // written only after its node has passed its check.
    std::map<const proof::Proof *, LitSet> memo;
    std::string error;
    // Both counters run over distinct nodes, since a memoized node is skipped before it can be
    // counted again.
    size_t steps = 0, lemmas = 0;

    static LitSet clause_of(const dpll::Clause &c) { return LitSet(c.begin(), c.end()); }

    // Computes the clause that node p proves, from the leaves up, and trusts no clause stored in a
    // chain. On the first bad node it returns false with the reason in error and leaves out as it
    // was.
    bool clause(const proof::Proof *p, LitSet &out)
    {
        auto it = memo.find(p);
        if (it != memo.end()) {
            out = it->second;
            return true;
        }
        // Iterative post-order over the DAG (chains may be deep).
        std::vector<std::pair<const proof::Proof *, bool>> stack{{p, false}};
        // The flag tells the two visits of a chain apart. On the first it goes back on the stack
        // below its antecedents, so when it is popped again their clauses are all in memo.
        while (!stack.empty()) {
            auto [q, expanded] = stack.back();
            stack.pop_back();
            if (!q) {
                error = "null proof node";
                return false;
            }
            // Several parents can push the same node before it is computed; the later copies end
            // here.
            if (memo.count(q))
                continue;
            if (auto *a = dynamic_cast<const dpll::proof::AssumptionHyp *>(q)) {
                LitSet c = clause_of(*a->get_clause());
                if (c.size() != 1 || !assumptions.count(*c.begin())) {
                    error = "assumption unit that is no assumption";
                    return false;
                }
                memo[q] = c;
            } else if (auto *h = dynamic_cast<const dpll::proof::ClauseHyp *>(q)) {
                LitSet c = clause_of(*h->get_clause());
                if (!inputs.count(c)) {
                    error = "hypothesis that is no input clause";
                    return false;
                }
                memo[q] = c;
            } else if (auto *t = dynamic_cast<const dpll::proof::TheoryLemma *>(q)) {
                LitSet c = clause_of(*t->get_clause());
                if (!theory_valid(c)) {
                    error = "theory lemma that is not valid";
                    return false;
                }
                ++lemmas;
                memo[q] = c;
            } else if (auto *ch = dynamic_cast<const dpll::proof::BooleanResolutionChain *>(q)) {
                // First visit: the chain is pushed before its start and antecedents, because the
                // stack hands out the last one pushed first.
                if (!expanded) {
                    stack.push_back({q, true});
                    stack.push_back({ch->get_start(), false});
                    for (auto &s : ch->get_steps())
                        stack.push_back({s.second, false});
                    continue;
                }
                // A copy, since the steps below change it while the memoized clause of the start
                // node may serve other chains.
                LitSet acc = memo.at(ch->get_start());
                for (auto &s : ch->get_steps()) {
                    const LitSet &c = memo.at(s.second);
                    Lit piv = s.first;
                    // The pivot has to occur as given in the antecedent and negated in the clause
                    // built so far. With (-x0 -x1) so far, the step on x1 with (-x0 x1) leaves
                    // (-x0), and the step on x0 with (x0) leaves the empty clause.
                    if (!c.count(piv) || !acc.count(dpll::neg(piv))) {
                        error = "chain step that does not resolve on its pivot";
                        return false;
                    }
                    // The negated pivot goes out before the antecedent is merged in. If the
                    // antecedent itself holds both signs of the pivot, the negated one is put back
                    // by the merge, as resolution demands.
                    acc.erase(dpll::neg(piv));
                    for (Lit l : c)
                        if (l != piv)
                            acc.insert(l);
                    ++steps;
                }
                memo[q] = acc;
            } else {
                error = "unknown proof node";
                return false;
            }
        }
        out = memo.at(p);
        return true;
    }

    // The proof must end in the empty clause (or, with assumptions, in a
    // clause over negated assumptions only: they are hypotheses too).
    bool refutes(const proof::Proof *p)
    {
        // The whole proof below p is checked before the final clause is looked at, so a bad step
        // anywhere fails even if the end result would be empty.
        LitSet c;
        if (!clause(p, c))
            return false;
        // Assumption units are leaves that chains can resolve against, so the empty clause is
        // required under assumptions too.
        if (!c.empty()) {
            error = "the proof ends in a non-empty clause of " + std::to_string(c.size()) + " literals";
            return false;
        }
        return true;
    }
};

using Cnf = std::vector<std::vector<int>>;

// DIMACS numbers start at 1 and carry the sign, engine variables start at 0: -3 becomes the
// negated literal of variable 2. Zero is the clause terminator there and must not be passed in.
Lit to_lit(int d) { return mk_lit(std::abs(d) - 1, d < 0); }

TEST(DpllProof, RefusedOnlyWithSatLevelPreprocessing)
{
    Configuration cfg;
    cfg.proof_generation = true;
    {
        DpllSolver s(&cfg.dpll, nullptr);
        // The option is set on the outer configuration while the solver is handed only its dpll
        // part, so this also checks that the setting gets through.
        EXPECT_TRUE(s.get_proof_logging());
        EXPECT_EQ(s.get_unsat_proof(), nullptr);
        std::ostringstream out;
        s.print_proof(out);
        EXPECT_EQ(out.str(), "ERROR, NO UNSAT PROOF!\n");
    }
    // The same configuration with one field changed: the refusal must come from the constructor,
    // before any clause is added.
    cfg.dpll.preprocessor.mode = 1;
    try {
        DpllSolver s(&cfg.dpll, nullptr);
        FAIL() << "no refusal";
    } catch (const Exception &e) {
        EXPECT_STREQ(e.what(), "proof generation is not compatible with SAT-level preprocessing");
    }
}

// A conflict among problem clauses at the root: one chain from the
// conflicting clause's hypothesis through the reasons of the trail literals,
// newest first; asked twice with simplification on, the same object.
TEST(DpllProof, RootConflictIsOneChainInReverseTrailOrder)
{
    Configuration cfg;
    cfg.proof_generation = true;
    DpllSolver s(&cfg.dpll, nullptr);
    while (s.next_var() < 2)
        s.new_var();
    // The unit makes x0 true, the second clause then implies x1, and the third has both literals
    // false.
    std::vector<std::vector<Lit>> clauses{{mk_lit(0)}, {mk_lit(0, true), mk_lit(1)}, {mk_lit(0, true), mk_lit(1, true)}};
    // Taken by value because add_clause_inplace works on the caller's vector; the originals stay
    // as written.
    for (auto c : clauses)
        s.add_clause_inplace(c);
    // There is no call to solve: the contradiction must be noticed while the clauses are being
    // added.
    ASSERT_EQ(s.get_unsat_depth(), 0);
    const auto &pc = s.get_problem_clauses();
    ASSERT_EQ(pc.size(), 3u);
    auto *chain = dynamic_cast<const dpll::proof::BooleanResolutionChain *>(s.get_unsat_proof());
    ASSERT_NE(chain, nullptr);
    // Gives null for a node of another kind, so a wrong proof shape shows up as a failed
    // comparison with the problem clause.
    auto hyp_of = [](const proof::Proof *p) {
        auto *h = dynamic_cast<const dpll::proof::ClauseHyp *>(p);
        return h ? h->get_clause() : nullptr;
    };
    EXPECT_EQ(hyp_of(chain->get_start()), pc[2]);
    // x1 was assigned after x0 and is resolved away first: (-x0 -x1) with (-x0 x1) gives (-x0),
    // which the unit (x0) then reduces to the empty clause.
    ASSERT_EQ(chain->get_steps().size(), 2u);
    EXPECT_EQ(chain->get_steps()[0].first, mk_lit(1));
    EXPECT_EQ(hyp_of(chain->get_steps()[0].second), pc[1]);
    EXPECT_EQ(chain->get_steps()[1].first, mk_lit(0));
    EXPECT_EQ(hyp_of(chain->get_steps()[1].second), pc[0]);
    // Switched on after the solver was built, through the configuration object it was given a
    // pointer to. Both later calls must return the same node.
    cfg.dpll.proof_simplification = true;
    const proof::Proof *p = s.get_unsat_proof();
    EXPECT_EQ(s.get_unsat_proof(), p);
    std::ostringstream out;
    s.print_proof(out);
    EXPECT_EQ(out.str(), "TODO\n");
}

// A theory that, told its first literal above the root (as the eager
// bit-vector solver encodes an atom when it is first assigned), adds
// clauses to the engine in the middle of the search.
struct ClauseAddingTheory : DpllTheoryInterface {
    // Not owned; the test sets it before registering the theory, and do_assume dereferences it
    // without a check.
    DpllSolver *s = nullptr;
    // Clauses still to be handed over; do_assume empties the list, so they are added once.
    std::vector<std::vector<Lit>> to_add;
    void tell_atom(const Term_ *, int) override {}
    void retract_atom(const Term_ *, int) override {}
    bool is_theory_atom(int) const override { return true; }
    // Because is_theory_atom accepts every variable, ordinary decisions are reported here too.
    // Root assignments are ignored, which holds the clauses back until the search has made a
    // decision.
    void do_assume(Lit, bool) override
    {
        if (s->decision_level() == 0)
            return;
        // Each clause is copied before the call, which may change the vector it gets.
        for (auto c : to_add)
            s->add_clause_inplace(c);
        to_add.clear();
    }
    void check_approx() override {}
    void check_complete() override {}
    bool conflict() const override { return false; }
    void get_conflict(trux::ReallocVector<Lit> &) override {}
    // Never has anything to explain, since get_next_implied offers no literal.
    bool get_explanation(Lit, bool, trux::ReallocVector<Lit> &) override { return false; }
    Lit get_next_implied() override { return dpll::lit_Undef; }
    bool has_lemmas() override { return false; }
    unsigned get_lemma(trux::ReallocVector<Lit> &, bool *, bool *) override { return 0; }
    void retract_lemma(unsigned) override {}
    void new_decision_level() override {}
    void cancel_until(int) override {}
    void push_backtrack_point() override {}
    void pop_backtrack_point() override {}
    int boolean_model_found() override { return -1; }
    void build_model() override {}
};

// Clauses that arrive during a search are hypotheses of the proof like
// the clauses given before it: without their proof the refutation would
// hold a null leaf.
TEST(DpllProof, ClausesAddedDuringTheSearchAreHypotheses)
{
    Configuration cfg;
    cfg.proof_generation = true;
    DpllSolver s(&cfg.dpll, nullptr);
    ClauseAddingTheory th;
    th.s = &s;
    s.set_theory_manager(&th);
    while (s.next_var() < 2)
        s.new_var();
    ProofChecker ck;
    std::vector<Lit> c{mk_lit(0), mk_lit(1)};
    ck.inputs.insert(LitSet(c.begin(), c.end()));
    s.add_clause_inplace(c);
    // With (x0 x1) these exclude all four assignments of two variables. The first clause alone is
    // satisfiable, so a refutation has to use clauses that arrived during the search. They are
    // recorded as inputs before the solve, because the theory clears its list.
    th.to_add = {{mk_lit(0, true), mk_lit(1, true)}, {mk_lit(0, true), mk_lit(1)}, {mk_lit(0), mk_lit(1, true)}};
    for (const auto &a : th.to_add)
        ck.inputs.insert(LitSet(a.begin(), a.end()));
    ASSERT_FALSE(s.solve());
    // An empty list shows that the clauses really came in through do_assume.
    EXPECT_TRUE(th.to_add.empty());
    ASSERT_TRUE(ck.refutes(s.get_unsat_proof())) << ck.error;
}

// Random CNFs, some under backtrack points and assumptions: every
// unsatisfiable answer comes with a proof the checker accepts.
TEST(DpllProof, RandomUnsatisfiableCnfsHaveCheckedProofs)
{
    // The fixed seed makes a reported round number reproducible.
    std::mt19937 rng(2024);
    int checked = 0;
    for (int round = 0; round < 600; ++round) {
        Configuration cfg;
        cfg.proof_generation = true;
        cfg.dpll.restart_initial = 5 + static_cast<int>(rng() % 20);
        DpllSolver s(&cfg.dpll, nullptr);
        int nvars = 4 + static_cast<int>(rng() % 8);
        while (s.next_var() < nvars)
            s.new_var();
        ProofChecker ck;
        Cnf cnf;
        // Rounds rotate through three kinds: remainder 0 is plain, 1 has a backtrack point, 2 has
        // assumptions.
        bool use_btpoint = round % 3 == 1;
        // Between 3 and just under 5 clauses per variable: with 4 variables, 12 to 19 clauses.
        int n = nvars * 3 + static_cast<int>(rng() % (nvars * 2));
        for (int i = 0; i < n; ++i) {
            // The point is opened halfway and never popped, so both halves are in force at the
            // solve and the brute force check may take all of cnf.
            if (use_btpoint && i == n / 2) {
                int g = s.push_backtrack_point();
                (void)g;
            }
            std::vector<int> c;
            int len = 1 + static_cast<int>(rng() % 3);
            // Literals are drawn independently, so a clause can repeat a literal or hold both
            // signs of a variable.
            for (int k = 0; k < len; ++k) {
                int v = 1 + static_cast<int>(rng() % nvars);
                c.push_back(rng() & 1 ? v : -v);
            }
            cnf.push_back(c);
            std::vector<Lit> lits;
            for (int d : c)
                lits.push_back(to_lit(d));
            s.add_clause_inplace(lits);
            // What the engine stores is the clause with its scope guard.
            ck.inputs.insert(LitSet(lits.begin(), lits.end()));
            // The clause as drawn is allowed beside the form the call left in lits, so a
            // hypothesis may appear with or without what the engine put in.
            std::vector<Lit> raw;
            for (int d : c)
                raw.push_back(to_lit(d));
            std::sort(raw.begin(), raw.end());
            raw.erase(std::unique(raw.begin(), raw.end()), raw.end());
            ck.inputs.insert(LitSet(raw.begin(), raw.end()));
        }
        std::vector<int> fixed;
        std::vector<Lit> assumps;
        if (round % 3 == 2) {
            for (int k = 0; k < 2; ++k) {
                // The two draws can coincide or clash. With 3 and -3 no assignment fits, and the
                // proof must then rest on the assumptions themselves.
                int v = 1 + static_cast<int>(rng() % nvars);
                int d = rng() & 1 ? v : -v;
                fixed.push_back(d);
                assumps.push_back(to_lit(d));
                ck.assumptions.insert(to_lit(d));
            }
        }
        // The guard variable of an open point is allowed as a positive unit. Without it, a proof
        // that resolves away the guard of a second-half clause would be turned down as using an
        // unknown assumption.
        std::vector<int> guards;
        s.get_backtrack_points(guards);
        for (int g : guards)
            ck.assumptions.insert(mk_lit(g));
        // The reference answer comes from the drawn clauses and assumptions alone; guards are not
        // part of it.
        bool expect = zelk_test::brute_force_sat(nvars, cnf, fixed);
        bool got = s.solve(assumps);
        ASSERT_EQ(got, expect) << "round " << round;
        if (!got) {
            const proof::Proof *p = s.get_unsat_proof();
            ASSERT_NE(p, nullptr) << "round " << round;
            ASSERT_TRUE(ck.refutes(p)) << "round " << round << ": " << ck.error;
            ++checked;
        }
    }
    // Keeps the test from passing with hardly any unsatisfiable rounds, as satisfiable ones check
    // no proof.
    EXPECT_GT(checked, 150);
}

// The public CNF set (the unsatisfiable ones a peer solves within a second)
// with proofs on.
TEST(DpllProof, PublicUnsatisfiableCnfsHaveCheckedProofs)
{
    std::vector<cnftest::BenchEntry> entries = cnftest::read_manifest();
    if (entries.empty())
        GTEST_SKIP() << "benchmark set not present";
    int checked = 0;
    for (const cnftest::BenchEntry &e : entries) {
        if (e.answer != "unsat" || e.peer_seconds > 1.0 ||
            (e.file.rfind("satlib-", 0) != 0 && e.file.rfind("misc/", 0) != 0))
            continue;
        if (checked >= 6)
            break;
        int nvars;
        cnftest::Cnf cnf;
        ASSERT_TRUE(cnftest::read_dimacs(cnftest::bench_root + e.file, nvars, cnf)) << e.file;
        Configuration cfg;
        cfg.proof_generation = true;
        DpllSolver s(&cfg.dpll, nullptr);
        while (s.next_var() < nvars)
            s.new_var();
        ProofChecker ck;
        for (const auto &c : cnf) {
            std::vector<Lit> lits;
            for (int d : c)
                lits.push_back(to_lit(d));
            // The copy is made before the clause is added, since the call may alter lits.
            std::vector<Lit> sorted = lits;
            std::sort(sorted.begin(), sorted.end());
            sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
            ck.inputs.insert(LitSet(sorted.begin(), sorted.end()));
            s.add_clause_inplace(lits);
        }
        ASSERT_FALSE(s.solve()) << e.file;
        ASSERT_TRUE(ck.refutes(s.get_unsat_proof())) << e.file << ": " << ck.error;
        ++checked;
    }
    // The count is exact, so a manifest change that adds or removes a matching entry fails here as
    // well.
    EXPECT_EQ(checked, 3);
}

// QF_UF through the theory manager: theory lemmas are checked by the naive
// congruence closure (their negation must be inconsistent).
TEST(DpllProof, QfUfProofsWithTheoryLemmas)
{
    TermManager mgr;
    mgr.simplification_enabled = false;
    const Type *S = mgr.get_simple_type("S");
    const Symbol *f = mgr.make_symbol("f", mgr.get_function_type({S}, S));
    const Symbol *P = mgr.make_symbol("P", mgr.get_function_type({S}, mgr.bool_type));
    std::mt19937 rng(8);
    int checked = 0;
    size_t lemmas = 0;
    for (int round = 0; round < 500; ++round) {
        std::vector<const Term_ *> pool;
        for (int i = 0; i < 3; ++i)
            pool.push_back(mgr.make_constant(mgr.make_symbol("c" + std::to_string(i), S)));
        // Each application joins the pool and can be an argument of the next, so terms nest up to
        // f(f(f(c))).
        for (int i = 0; i < 3; ++i)
            pool.push_back(mgr.make_uninterpreted_function(f, {pool[rng() % pool.size()]}));
        std::vector<const Term_ *> atoms;
        for (int i = 0; i < 7; ++i) {
            // The same term drawn twice gives no atom, so a round can end up with fewer than
            // seven; below two it is skipped.
            const Term_ *x = pool[rng() % pool.size()], *y = pool[rng() % pool.size()];
            if (x == y)
                continue;
            atoms.push_back(rng() % 4 == 0 ? mgr.make_uninterpreted_function(P, {x}) : mgr.make_equal(x, y));
        }
        if (atoms.size() < 2)
            continue;
        Configuration cfg;
        cfg.proof_generation = true;
        DpllSolver s(&cfg.dpll, &mgr);
        // Manager and solver refer to each other: the manager is built on the solver, then
        // registered with it, before the generator sends the first clause.
        TheoryManager th(&cfg.theory, &mgr, &s);
        s.set_theory_manager(&th);
        DpllClauseSink sink(&mgr, &s);
        TseitinCNFGenerator<DpllClauseSink> gen(&mgr, &sink, true);
        for (int k = 0; k < 8; ++k) {
            const Term_ *a = atoms[rng() % atoms.size()], *b = atoms[rng() % atoms.size()];
            const Term_ *la = rng() % 2 ? mgr.make_not(a) : a, *lb = rng() % 2 ? mgr.make_not(b) : b;
            // About two thirds of the formulas are disjunctions of two literals, the rest single
            // literals.
            gen(rng() % 3 ? mgr.make_or(la, lb) : la);
        }
        if (s.solve())
            continue;
        ProofChecker ck;
        // The allowed hypotheses are the solver's own problem clauses, so the conversion from
        // formulas to clauses is taken as given and only the reasoning after it is checked.
        for (const dpll::Clause *c : s.get_problem_clauses())
            ck.inputs.insert(ProofChecker::clause_of(*c));
        // A lemma is valid when all its literals cannot be false together. For (a!=b or b!=c or
        // a=c) the closure is given a=b, b=c and a!=c, finds them inconsistent, and the lemma is
        // accepted.
        ck.theory_valid = [&](const LitSet &c) {
            std::vector<eufref::Lit> neg;
            for (Lit l : c) {
                // A literal whose variable has no term cannot be judged by the closure, so a lemma
                // containing one is rejected.
                const Term_ *t = s.var_term(dpll::var(l));
                if (!t)
                    return false;
                // The flag is the polarity after negation: a negative literal of the lemma goes in
                // as a true atom, a positive one as a false atom.
                neg.push_back(eufref::Lit{t, dpll::sign(l) != 0});
            }
            eufref::Reference r(mgr);
            return !r.close(neg);
        };
        const proof::Proof *p = s.get_unsat_proof();
        ASSERT_NE(p, nullptr) << "round " << round;
        ASSERT_TRUE(ck.refutes(p)) << "round " << round << ": " << ck.error;
        lemmas += ck.lemmas;
        ++checked;
    }
    EXPECT_GT(checked, 80);
    // Without this bound the test could pass on proofs that are purely propositional and never
    // exercise the lemma check.
    EXPECT_GT(lemmas, 30u);
}

} // namespace
} // namespace trux

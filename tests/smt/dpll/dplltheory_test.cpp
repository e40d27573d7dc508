// Theory hooks of the CDCL engine, driven by a test-only theory that lets
// at most one variable of a set be true. It reports violations as
// conflicts, as lemmas, or prevents them by implications (explained eagerly
// or lazily); every mode must agree with brute force over the clauses plus
// the constraint.
#include "smt/dpll/dpllsolver.h"
#include "smt/dpll/allsathook.h"
#include "smt/dpll/dpllpreprocessor.h"
#include "smt/dpll/dpllproof.h"
#include "smt/dpll/ghostfilter.h"
#include "smt/terms/termmanager.h"

#include "smt/utils/configuration.h"
#include "smt/utils/logger.h"
#include "base/Sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>

namespace trux {
namespace {

using dpll::Lit;
using dpll::lit_Undef;
using dpll::mk_lit;

enum class Mode { Conflicts, Lemmas, EagerImplications, LazyImplications };

class AtMostOneTheory : public DpllTheoryInterface {
public:
    AtMostOneTheory(DpllSolver *s, std::vector<int> set, Mode m) : s_(s), set_(std::move(set)), mode_(m) {}

    void tell_atom(const Term_ *, int) override {}
    void retract_atom(const Term_ *, int) override {}
    bool is_theory_atom(int v) const override { return member(v); }
    void do_assume(Lit l, bool) override
    {
        assumed_.push_back(l);
        ++assumed_count;
    }
    void check_approx() override { check(); }
    void check_complete() override
    {
        ++complete_checks;
        check();
    }
    bool conflict() const override { return conflict_; }
    void get_conflict(trux::ReallocVector<Lit> &out) override
    {
        out = {conflict_a_, conflict_b_, conflict_a_}; // a repeat must be dropped
    }
    bool get_explanation(Lit l, bool eager, trux::ReallocVector<Lit> &out) override
    {
        if (!eager && mode_ == Mode::LazyImplications) return false;
        ++explanations;
        out.push_back(mk_lit(cause_.at(dpll::var(l))));
        return true;
    }
    Lit get_next_implied() override
    {
        if (mode_ != Mode::EagerImplications && mode_ != Mode::LazyImplications) return lit_Undef;
        int t = -1;
        for (Lit l : assumed_) {
            if (!dpll::sign(l) && member(dpll::var(l))) t = dpll::var(l);
        }
        if (t < 0) return lit_Undef;
        for (int v : set_) {
            if (v != t && s_->value(v) == l_Undef) {
                cause_[v] = t;
                return mk_lit(v, true);
            }
        }
        return lit_Undef;
    }
    bool has_lemmas() override { return !lemmas_.empty(); }
    unsigned get_lemma(trux::ReallocVector<Lit> &out, bool *tracked, bool *permanent) override
    {
        out = lemmas_.back();
        lemmas_.pop_back();
        *tracked = false;
        *permanent = (next_id_ % 2) == 0;
        return next_id_++;
    }
    void retract_lemma(unsigned) override { ++retracted; }
    void new_decision_level() override { marks_.push_back(assumed_.size()); }
    void cancel_until(int level) override
    {
        while (static_cast<int>(marks_.size()) > level) {
            assumed_.resize(marks_.back());
            marks_.pop_back();
        }
        conflict_ = false;
    }
    void push_backtrack_point() override {}
    void pop_backtrack_point() override {}
    int boolean_model_found() override { return -1; }
    void build_model() override {}

    int complete_checks = 0, explanations = 0, retracted = 0;
    size_t assumed_count = 0;

private:
    bool member(int v) const { return std::find(set_.begin(), set_.end(), v) != set_.end(); }
    void check()
    {
        std::vector<int> t;
        for (Lit l : assumed_) {
            if (!dpll::sign(l) && member(dpll::var(l))) t.push_back(dpll::var(l));
        }
        if (t.size() < 2) return;
        if (mode_ == Mode::Lemmas) {
            lemmas_.push_back({mk_lit(t[0], true), mk_lit(t[1], true)});
        } else {
            conflict_ = true;
            conflict_a_ = mk_lit(t[0]);
            conflict_b_ = mk_lit(t[1]);
        }
    }

    DpllSolver *s_;
    std::vector<int> set_;
    Mode mode_;
    std::vector<Lit> assumed_;
    std::vector<size_t> marks_;
    bool conflict_ = false;
    Lit conflict_a_ = 0, conflict_b_ = 0;
    std::vector<std::vector<Lit>> lemmas_;
    std::map<int, int> cause_;
    unsigned next_id_ = 1;
};

using Cnf = std::vector<std::vector<int>>;

bool brute_force(int n, const Cnf &cnf, const std::vector<int> &set)
{
    for (uint32_t m = 0; m < (1u << n); ++m) {
        int ones = 0;
        for (int v : set) ones += (m >> v) & 1;
        if (ones > 1) continue;
        bool ok = true;
        for (size_t i = 0; ok && i < cnf.size(); ++i) {
            bool sat = false;
            for (int d : cnf[i]) sat = sat || ((((m >> (std::abs(d) - 1)) & 1) != 0) == (d > 0));
            ok = sat;
        }
        if (ok) return true;
    }
    return false;
}

TEST(DpllTheoryHooks, AtMostOneAgreesWithBruteForceInEveryMode)
{
    std::mt19937 rng(2024);
    for (Mode mode : {Mode::Conflicts, Mode::Lemmas, Mode::EagerImplications, Mode::LazyImplications}) {
        int sat_count = 0, unsat_count = 0;
        for (int round = 0; round < 600; ++round) {
            int n = 4 + static_cast<int>(rng() % 9);
            Cnf cnf;
            for (int i = 0; i < n + static_cast<int>(rng() % (2 * n)); ++i) {
                std::vector<int> c;
                int len = 1 + static_cast<int>(rng() % 3);
                // Mostly positive clauses, which push towards violations.
                for (int k = 0; k < len; ++k) c.push_back((1 + static_cast<int>(rng() % n)) * (rng() % 4 ? 1 : -1));
                cnf.push_back(c);
            }
            std::vector<int> set;
            for (int v = 0; v < n; ++v) {
                if (rng() % 2) set.push_back(v);
            }
            Configuration cfg;
            cfg.dpll.restart_initial = 1 + round % 5;
            cfg.dpll.store_tlemmas = round % 3 == 0;
            cfg.dpll.ghost_filtering = round % 5 == 2; // candidates: the theory's atoms
            DpllSolver s(&cfg.dpll, nullptr);
            AtMostOneTheory th(&s, set, mode);
            s.set_theory_manager(&th);
            while (s.next_var() < n) s.new_var();
            bool push = round % 4 == 1;
            if (push) s.push_backtrack_point();
            for (const auto &c : cnf) {
                std::vector<Lit> lits;
                for (int d : c) lits.push_back(mk_lit(std::abs(d) - 1, d < 0));
                s.add_clause_inplace(lits);
            }
            bool expect = brute_force(n, cnf, set);
            bool got = s.solve();
            ASSERT_EQ(got, expect) << "mode " << static_cast<int>(mode) << " round " << round;
            (got ? sat_count : unsat_count)++;
            if (got) {
                int ones = 0;
                for (int v : set) ones += s.get_model_value(v) == l_True;
                ASSERT_LE(ones, 1);
                ASSERT_TRUE(s.model_is_good(false));
                EXPECT_GT(th.complete_checks, 0);
            }
            if (push) {
                // After the pop only the theory constraint is left.
                s.pop_backtrack_point();
                ASSERT_TRUE(s.solve());
            }
        }
        EXPECT_GT(sat_count, 50);
        EXPECT_GT(unsat_count, 50);
    }
}

TEST(DpllTheoryHooks, ConflictClauseDropsRepeatsAndLazyReasonsAreExplainedOnDemand)
{
    Configuration cfg;
    DpllSolver s(&cfg.dpll, nullptr);
    AtMostOneTheory th(&s, {0, 1, 2}, Mode::LazyImplications);
    s.set_theory_manager(&th);
    for (int i = 0; i < 4; ++i) s.new_var();
    // Assuming x0, the theory implies ~x1 and ~x2 with deferred reasons;
    // (x1 or x3) then forces x3 and (x2 or ~x3) is violated. The analysis
    // must ask for both explanations and learns ~x0.
    std::vector<Lit> c2{mk_lit(1), mk_lit(3)};
    s.add_clause_inplace(c2);
    std::vector<Lit> c3{mk_lit(2), mk_lit(3, true)};
    s.add_clause_inplace(c3);
    EXPECT_FALSE(s.solve(std::vector<Lit>{mk_lit(0)}));
    EXPECT_EQ(s.get_conflict(), std::vector<Lit>{mk_lit(0, true)});
    EXPECT_TRUE(s.solve());
    EXPECT_EQ(s.get_model_value(0), l_False);
    EXPECT_GT(th.explanations, 0);
}

TEST(DpllTheoryHooks, FinalConflictThroughTheoryImplication)
{
    Configuration cfg;
    DpllSolver s(&cfg.dpll, nullptr);
    AtMostOneTheory th(&s, {0, 1}, Mode::LazyImplications);
    s.set_theory_manager(&th);
    for (int i = 0; i < 3; ++i) s.new_var();
    std::vector<Lit> c{mk_lit(1, false), mk_lit(2, true)};
    s.add_clause_inplace(c); // x2 -> x1
    // Assuming x0 and x2: x1 is implied false by the theory, x2 forces x1.
    EXPECT_FALSE(s.solve(std::vector<Lit>{mk_lit(0), mk_lit(2)}));
    std::vector<Lit> conflict(s.get_conflict());
    std::sort(conflict.begin(), conflict.end());
    EXPECT_EQ(conflict, (std::vector<Lit>{mk_lit(0, true), mk_lit(2, true)}));
    EXPECT_TRUE(s.solve(std::vector<Lit>{mk_lit(0)}));
}

// Under ghost filtering a tracked theory lemma told while a backtrack
// point is open belongs to the filter's frame of that point: popping it
// forgets the lemma's occurrences, permanent lemma or not.
TEST(DpllTheoryHooks, GhostFilterForgetsLemmasOfAPoppedPoint)
{
    struct TrackedLemmas : AtMostOneTheory {
        using AtMostOneTheory::AtMostOneTheory;
        unsigned get_lemma(trux::ReallocVector<Lit> &out, bool *tracked, bool *permanent) override
        {
            AtMostOneTheory::get_lemma(out, tracked, permanent);
            *tracked = true;
            *permanent = true;
            return 0;
        }
    };
    Configuration cfg;
    cfg.dpll.ghost_filtering = true;
    DpllSolver s(&cfg.dpll, nullptr);
    TrackedLemmas th(&s, {0, 1}, Mode::Lemmas);
    s.set_theory_manager(&th);
    for (int i = 0; i < 2; ++i) s.new_var();
    ASSERT_NE(s.get_ghost_filter(), nullptr);
    s.push_backtrack_point();
    EXPECT_FALSE(s.solve(std::vector<Lit>{mk_lit(0), mk_lit(1)}));
    const std::vector<dpll::Clause *> *occ = s.get_ghost_filter()->get_clauses_of(mk_lit(0, true));
    ASSERT_NE(occ, nullptr);
    EXPECT_EQ(occ->size(), 1u);
    s.pop_backtrack_point();
    occ = s.get_ghost_filter()->get_clauses_of(mk_lit(0, true));
    EXPECT_TRUE(occ == nullptr || occ->empty());
}

} // namespace
} // namespace trux

namespace trux {
namespace {

// Exposes the engine's trail to the clause-order test.
class TrailProbe : public DpllSolver {
public:
    using DpllSolver::DpllSolver;
    using DpllSolver::new_decision_level;
    using DpllSolver::sort_theory_clause_lits;
    using DpllSolver::unchecked_enqueue;
};

// Long clauses are sorted by precomputed keys unless they hold a true and a
// false literal; the result must be the generic routine's permutation in
// every case (unassigned first by code, then latest assignment first).
TEST(DpllTheoryHooks, TheoryClauseOrderOfLongClausesIsTheGenericSortOrder)
{
    std::mt19937 rng(7);
    for (int assigned_kind = 0; assigned_kind < 3; ++assigned_kind) {
        Configuration cfg;
        TrailProbe s(&cfg.dpll, nullptr);
        const int n = 80;
        for (int i = 0; i < n; ++i) s.new_var();
        // Variables 0..59 assigned over several levels: false literals of
        // mk_lit(v) (kind 0), true ones (kind 1), or both (kind 2); 60..79
        // stay unassigned.
        for (int v = 0; v < 60; ++v) {
            if (v % 7 == 0) s.new_decision_level();
            bool neg = assigned_kind == 0 || (assigned_kind == 2 && v % 2);
            s.unchecked_enqueue(mk_lit(v, neg), nullptr);
        }
        for (int round = 0; round < 200; ++round) {
            std::vector<int> vars(n);
            for (int i = 0; i < n; ++i) vars[i] = i;
            std::shuffle(vars.begin(), vars.end(), rng);
            size_t len = 16 + rng() % 50;
            std::vector<Lit> lits;
            for (size_t i = 0; i < len; ++i) lits.push_back(mk_lit(vars[i], vars[i] >= 60 && rng() % 2));
            std::vector<Lit> want = lits;
            sortimpl::sort(want.data(), want.size(), DpllSolver::TheoryClauseLitLess{&s});
            s.sort_theory_clause_lits(lits.data(), lits.size());
            ASSERT_EQ(lits, want) << "kind " << assigned_kind << " round " << round;
        }
    }
}

} // namespace
} // namespace trux

namespace trux {
namespace {

// The LBD of a reason clause counts the level recorded for the implied
// literal's variable (left from its last assignment), not the current level.
TEST(DpllTheoryHooks, ReasonLbdCountsTheRecordedLevelOfTheImpliedLiteral)
{
    Configuration cfg;
    TrailProbe s(&cfg.dpll, nullptr);
    AtMostOneTheory th(&s, {0, 2}, Mode::EagerImplications);
    s.set_theory_manager(&th);
    for (int i = 0; i < 3; ++i) s.new_var();
    s.new_decision_level();
    s.unchecked_enqueue(mk_lit(1), nullptr);
    s.new_decision_level();
    s.unchecked_enqueue(mk_lit(2), nullptr); // x2 on level 2, then undone
    s.cancel_until(0);
    s.new_decision_level();
    s.unchecked_enqueue(mk_lit(0), nullptr); // x0 on level 1
    s.check_theory(true);
    ASSERT_EQ(th.get_next_implied(), mk_lit(2, true));
    dpll::Clause *r = s.get_theory_reason(mk_lit(2, true), true);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ((*r)[0], mk_lit(2, true));
    EXPECT_EQ(r->lbd(), 2u); // levels 2 (recorded for x2) and 1 (x0)
    s.cancel_until(0);
}

// Proxies: one variable per term, the theory told once; with a SAT-level
// preprocessor and a theory, theory atoms are frozen while Boolean
// constants and connective labels stay free for elimination.
TEST(DpllTheoryHooks, ProxiesAreMadeOnceAndOnlyTheoryAtomsAreFrozen)
{
    struct CountingTheory : AtMostOneTheory {
        using AtMostOneTheory::AtMostOneTheory;
        int told = 0;
        void tell_atom(const Term_ *, int) override { ++told; }
    };
    TermManager m;
    const Term_ *x = m.make_constant(m.make_symbol("x", m.int_type));
    const Term_ *atom = m.make_leq(x, m.make_number(3));
    const Term_ *p = m.make_constant(m.make_symbol("p", m.bool_type));
    const Term_ *q = m.make_constant(m.make_symbol("q", m.bool_type));
    const Term_ *conj = m.make_and(p, q);
    for (bool with_theory : {true, false}) {
        Configuration cfg;
        cfg.dpll.preprocessor.mode = 1;
        DpllSolver s(&cfg.dpll, &m);
        CountingTheory th(&s, {}, Mode::Conflicts);
        if (with_theory) s.set_theory_manager(&th);
        EXPECT_EQ(s.proxy_for_term(atom), -1); // no proxy at all yet
        int va = -1, vb = -1, vp = -1, vc = -1;
        EXPECT_TRUE(s.make_proxy(atom, &va));
        EXPECT_FALSE(s.make_proxy(atom, &vb));
        EXPECT_EQ(va, vb);
        EXPECT_EQ(s.proxy_for_term(atom), va);
        EXPECT_EQ(s.proxy_for_term(q), -1);
        s.make_proxy(p, &vp);
        s.make_proxy(conj, &vc);
        EXPECT_EQ(th.told, with_theory ? 3 : 0);
        const dpll::DpllPreprocessor *pp = s.get_preprocessor();
        ASSERT_NE(pp, nullptr);
        EXPECT_EQ(pp->is_frozen(va), with_theory);
        EXPECT_FALSE(pp->is_frozen(vp));
        EXPECT_FALSE(pp->is_frozen(vc));
    }
}

// A clause of the all-SAT hook, without a theory manager: lemma id 0 (no
// entry in the lemma ids), a clause-hypothesis proof, a learnt clause.
TEST(DpllTheoryHooks, AllSatClausesAreLearntLemmasWithoutId)
{
    struct OneClause : AllSatModelFoundHook {
        mutable std::vector<TheoryLit> clause;
        bool has_new_clauses() const override { return !clause.empty(); }
        void get_new_clause(std::vector<TheoryLit> &out) const override
        {
            out = clause;
            clause.clear();
        }
    };
    struct Probe : DpllSolver {
        using DpllSolver::DpllSolver;
        using DpllSolver::allsat_hook;
        using DpllSolver::lemma_ids;
    };
    TermManager m;
    const Term_ *p = m.make_constant(m.make_symbol("p", m.bool_type));
    const Term_ *q = m.make_constant(m.make_symbol("q", m.bool_type));
    Configuration cfg;
    Probe s(&cfg.dpll, &m);
    s.set_proof_logging(true);
    OneClause hook;
    hook.clause = {TheoryLit(p, false), TheoryLit(q, true)};
    s.allsat_hook = &hook;
    EXPECT_EQ(s.add_theory_lemmas(), l_True);
    s.allsat_hook = nullptr;
    ASSERT_EQ(s.get_learnt_clauses().size(), 1u);
    dpll::Clause *c = s.get_learnt_clauses()[0];
    int vp = s.proxy_for_term(p), vq = s.proxy_for_term(q);
    ASSERT_GE(vp, 0);
    ASSERT_GE(vq, 0);
    EXPECT_EQ(c->size(), 2u);
    EXPECT_TRUE(((*c)[0] == mk_lit(vp) && (*c)[1] == mk_lit(vq, true)) ||
                ((*c)[1] == mk_lit(vp) && (*c)[0] == mk_lit(vq, true)));
    EXPECT_TRUE(s.lemma_ids.empty());
    EXPECT_NE(dynamic_cast<proof::AllSatNewClause *>(s.get_proof_of(c)), nullptr);
}

// A theory that hands out a script of lemmas, first in first out.
class LemmaScript : public AtMostOneTheory {
public:
    explicit LemmaScript(DpllSolver *s) : AtMostOneTheory(s, {}, Mode::Conflicts) {}
    bool has_lemmas() override { return !queue.empty(); }
    unsigned get_lemma(trux::ReallocVector<Lit> &out, bool *tracked, bool *permanent) override
    {
        out = queue.front();
        queue.erase(queue.begin());
        *tracked = false;
        *permanent = false;
        return ++ids;
    }
    std::vector<std::vector<Lit>> queue;
    unsigned ids = 0;
};

class LemmaProbe : public DpllSolver {
public:
    using DpllSolver::DpllSolver;
    using DpllSolver::btpoint_lits;
    using DpllSolver::new_decision_level;
    using DpllSolver::reason;
    using DpllSolver::scope_literal;
    using DpllSolver::unchecked_enqueue;
    // Decides each literal on a level of its own.
    void decide(std::initializer_list<Lit> ls)
    {
        for (Lit l : ls) {
            new_decision_level();
            unchecked_enqueue(l, nullptr);
        }
    }
};

struct LemmaFixture : ::testing::Test {
    Configuration cfg;
    std::ostringstream lout;
    Logger log;
    std::unique_ptr<LemmaProbe> s;
    std::unique_ptr<LemmaScript> th;
    void make(int vars)
    {
        if (s) s->cancel_until(0);
        lout.str("");
        s = std::make_unique<LemmaProbe>(&cfg.dpll, nullptr);
        th = std::make_unique<LemmaScript>(s.get());
        s->set_theory_manager(th.get());
        log.set_stream(&lout);
        log.set_verbosity(3);
        log.enable_section("DPLL");
        s->set_logger(&log, "DPLL", "");
        for (int i = 0; i < vars; ++i) s->new_var();
    }
    void TearDown() override
    {
        if (s) s->cancel_until(0);
    }
};

// Units: a one-literal lemma waits for level 0 unattached; a longer lemma
// that is unit under the trail waits in the same list. Lemmas wait while
// the backtrack-point literals are not all asserted.
TEST_F(LemmaFixture, UnitLemmasGoToThePendingClauses)
{
    make(4);
    s->decide({mk_lit(0), mk_lit(1)});
    th->queue = {{mk_lit(3)}, {mk_lit(0, true), mk_lit(2), mk_lit(1, true)}, {mk_lit(2), mk_lit(3)}};
    EXPECT_EQ(s->add_theory_lemmas(), l_True);
    const auto &pending = s->get_pending_clauses();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0]->size(), 1u);
    // Sorted: the unassigned x2, then ~x1 (assigned later), then ~x0.
    EXPECT_EQ((*pending[1])[0], mk_lit(2));
    EXPECT_EQ((*pending[1])[1], mk_lit(1, true));
    const std::string text = lout.str();
    size_t a = text.find("unit lemma, backtracking to level zero");
    size_t b = text.find("unit lemma, adding to pending");
    EXPECT_NE(a, std::string::npos) << text;
    EXPECT_NE(b, std::string::npos) << text;
    EXPECT_LT(a, b);
    EXPECT_EQ(s->decision_level(), 2);

    make(3);
    s->push_backtrack_point();
    s->cancel_until(0); // its literal is not asserted now
    th->queue = {{mk_lit(0), mk_lit(1)}};
    EXPECT_EQ(s->add_theory_lemmas(), l_Undef);
    EXPECT_EQ(th->queue.size(), 1u);
}

// Conflicting lemmas: the one whose first literal is earlier on the trail
// decides; with its first two literals on different levels it becomes unit
// at the lower one, its first literal enqueued with the lemma as reason.
// With both on one level the search goes one level below it.
TEST_F(LemmaFixture, ConflictingLemmasBackjump)
{
    make(4);
    s->decide({mk_lit(0), mk_lit(1), mk_lit(2), mk_lit(3)});
    th->queue = {{mk_lit(2, true), mk_lit(3, true)}, {mk_lit(0, true), mk_lit(1, true)}};
    EXPECT_EQ(s->add_theory_lemmas(), l_True);
    EXPECT_NE(lout.str().find("conflict lemma!"), std::string::npos);
    EXPECT_NE(lout.str().find("backtracking to level 1"), std::string::npos) << lout.str();
    EXPECT_EQ(s->decision_level(), 1);
    EXPECT_EQ(s->value(1), l_False);
    ASSERT_NE(s->reason[1], nullptr);
    EXPECT_EQ((*s->reason[1])[0], mk_lit(1, true));
    EXPECT_EQ((*s->reason[1])[1], mk_lit(0, true));

    make(3);
    s->new_decision_level();
    s->unchecked_enqueue(mk_lit(0), nullptr);
    s->unchecked_enqueue(mk_lit(1), nullptr);
    s->decide({mk_lit(2)});
    th->queue = {{mk_lit(0, true), mk_lit(1, true)}};
    EXPECT_EQ(s->add_theory_lemmas(), l_True);
    EXPECT_EQ(s->decision_level(), 0);
    EXPECT_EQ(s->value(0), l_Undef);

    // At level 0 the conflict is final.
    make(2);
    s->unchecked_enqueue(mk_lit(0), nullptr);
    s->unchecked_enqueue(mk_lit(1), nullptr);
    th->queue = {{mk_lit(0, true), mk_lit(1, true)}};
    EXPECT_EQ(s->add_theory_lemmas(), l_False);
    EXPECT_FALSE(s->solve());
}

// A lemma with a true literal: the call ends at most one level below the
// level of the last true literal of the sorted lemma.
TEST_F(LemmaFixture, TrueLiteralOfALemmaBackjumps)
{
    make(5);
    s->decide({mk_lit(0), mk_lit(1), mk_lit(2), mk_lit(3)});
    // Sorted: x4 (unassigned), x3 (true, level 4), ~x2 (false), x1 (true,
    // level 2): the last true literal is x1.
    th->queue = {{mk_lit(1), mk_lit(4), mk_lit(2, true), mk_lit(3)}};
    EXPECT_EQ(s->add_theory_lemmas(), l_True);
    EXPECT_EQ(s->decision_level(), 1);
}

// Scope of a theory clause: the innermost backtrack-point literal whose
// variable is older than the clause's newest variable; none when every
// backtrack-point variable is newer.
TEST_F(LemmaFixture, ScopeLiteralOfTheNewestVariable)
{
    make(2);
    s->push_backtrack_point();
    int v2 = s->new_var();
    s->push_backtrack_point();
    int v3 = s->new_var();
    ASSERT_EQ(s->btpoint_lits.size(), 2u);
    auto scope = [&](std::vector<Lit> lits) { return s->scope_literal(lits); };
    EXPECT_EQ(scope({mk_lit(0), mk_lit(1)}), lit_Undef);
    EXPECT_EQ(scope({mk_lit(0), mk_lit(v2, true)}), s->btpoint_lits[0]);
    EXPECT_EQ(scope({mk_lit(v3), mk_lit(1)}), s->btpoint_lits[1]);
}

// A unit lemma that contradicts a root unit while the SAT-level
// preprocessor has a re-elimination due: the pending units are handled
// first, their root conflict marks the scope unsatisfiable, and the call
// goes on with the re-elimination and reports the lemma as added. x0 is
// eliminated by the first solve and brought back by a new clause; the
// lemma (~x5) meets the unit (x5).
TEST_F(LemmaFixture, RootConflictOfPendingUnitsBeforeReeliminationIsUnsat)
{
    cfg.dpll.preprocessor.mode = 1;
    make(6);
    auto add = [&](std::vector<Lit> c) { s->add_clause_inplace(c); };
    for (int v : {3, 4, 5}) s->set_frozen(v, true);
    // Filler over x3 and x4 so that the clauses outnumber the variables.
    add({mk_lit(3), mk_lit(4)});
    add({mk_lit(3), mk_lit(4, true)});
    add({mk_lit(3, true), mk_lit(4)});
    add({mk_lit(3), mk_lit(4), mk_lit(3)});
    add({mk_lit(0), mk_lit(1)});
    add({mk_lit(0), mk_lit(2)});
    add({mk_lit(1, true), mk_lit(2, true)});
    add({mk_lit(5)});
    ASSERT_TRUE(s->solve());
    ASSERT_TRUE(s->get_preprocessor()->has_been_eliminated(0));
    // A new clause over x0 makes the re-elimination due.
    add({mk_lit(0), mk_lit(3)});
    ASSERT_TRUE(s->get_preprocessor()->has_reappeared());
    th->queue = {{mk_lit(5, true)}};
    // The lemma was added: the search is sent back to propagation, where
    // the scope is found unsatisfiable.
    EXPECT_EQ(s->add_theory_lemmas(), l_True);
    EXPECT_TRUE(s->get_pending_clauses().empty());
    EXPECT_FALSE(s->solve());
    EXPECT_FALSE(s->solve(std::vector<Lit>{mk_lit(0)}));
}

} // namespace
} // namespace trux

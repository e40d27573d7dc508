// The abstract CDCL engine over a second domain written here: bounds
// x >= v and x <= v on variables with values 0..3, clauses of bounds as
// constraints, unit propagation as deduction. Its answers must match an
// enumeration of every assignment, whatever the domain.
#include "smt/acdcl/acdcl.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <random>
#include <set>
#include <vector>

namespace {

const int kValues = 4;

struct Bound {
    int var = -1;
    bool lower = false;
    int value = 0;
};

struct Clause {
    virtual ~Clause() {}
    std::vector<Bound> lits;
    // Examinations the deduction lets pass without looking (an incomplete
    // propagation, as a limited interval propagation can be).
    mutable int skip = 0;
};

// Owns the bound elements; top and bottom are its two fixed records.
struct Domain {
    ~Domain() { EXPECT_EQ(live, 0) << "elements not released"; }
    const Bound *top() const { return &top_; }
    const Bound *bottom() const { return &bottom_; }
    const Bound *new_element(int var, bool lower, int value)
    {
        ++live;
        return new Bound{var, lower, value};
    }
    void release_element(const Bound *e)
    {
        if (e == &top_ || e == &bottom_) return;
        --live;
        delete e;
    }
    // a entails b.
    bool leq(const Bound *a, const Bound *b) const
    {
        if (a->var != b->var || a->lower != b->lower) return false;
        return a->lower ? a->value >= b->value : a->value <= b->value;
    }
    Clause *get_constraint(const std::vector<const Bound *> &elems) const
    {
        auto *c = new Clause;
        for (const Bound *e : elems) c->lits.push_back(*e);
        return c;
    }
    // Keeps a bound only when no other bound of the clause is weaker (of
    // equal bounds, the first).
    template <class P>
    void remove_redundant(std::vector<const Bound *> &elems, P *)
    {
        std::vector<const Bound *> kept;
        for (size_t i = 0; i < elems.size(); ++i) {
            bool drop = false;
            for (size_t j = 0; j < elems.size() && !drop; ++j)
                if (j != i && leq(elems[i], elems[j]) && (!leq(elems[j], elems[i]) || j < i)) drop = true;
            if (drop)
                release_element(elems[i]);
            else
                kept.push_back(elems[i]);
        }
        elems = kept;
    }
    Bound top_, bottom_;
    int live = 0;
};

struct Trail {
    explicit Trail(int n) : lo(n, std::vector<int>{0}), hi(n, std::vector<int>{kValues - 1}) {}
    int low(int v) const { return lo[v].back(); }
    int high(int v) const { return hi[v].back(); }
    std::vector<const Bound *> elements;
    std::vector<std::vector<int>> lo, hi;
    std::vector<int> changed;  // var * 2 + lower
    std::vector<size_t> marks;
    bool conflict = false;
};

bool falsified(const Trail &t, const Bound &b) { return b.lower ? t.high(b.var) < b.value : t.low(b.var) > b.value; }
bool entailed(const Trail &t, const Bound &b) { return b.lower ? t.low(b.var) >= b.value : t.high(b.var) <= b.value; }

struct Deduction {
    Domain *domain;
    bool deduce(Trail &t, const Clause *c, std::vector<const Bound *> &out)
    {
        if (t.conflict) return false;
        if (c->skip > 0) {
            --c->skip;
            return true;
        }
        const Bound *open = nullptr;
        int n_open = 0;
        for (const Bound &b : c->lits) {
            if (entailed(t, b)) return true;
            if (!falsified(t, b)) {
                open = &b;
                ++n_open;
            }
        }
        if (n_open == 0) return false;
        if (n_open == 1) out.push_back(domain->new_element(open->var, open->lower, open->value));
        return true;
    }
};

struct Deps {
    void register_constraint(const Clause *c)
    {
        for (const Bound &b : c->lits) by_var[b.var].push_back(c);
    }
    std::map<int, std::vector<const Clause *>> by_var;
};

struct Choice {
    size_t root_trail_size = 0;
};

// Explains e (bottom: the clause's failure) by the negations of the
// clause's other bounds, which were all false when it propagated.
struct Abduction {
    Domain *domain;
    void abduce(Choice &, Trail &, size_t, const Bound *e, const Clause &reason, bool,
                std::vector<const Bound *> &out)
    {
        // The bound that propagated e is the weakest one entailing it (a
        // stronger bound of the same side was false).
        const Bound *source = nullptr;
        if (e != domain->bottom())
            for (const Bound &b : reason.lits)
                if (domain->leq(&b, e) && (!source || domain->leq(source, &b))) source = &b;
        for (const Bound &b : reason.lits) {
            if (&b == source) continue;
            out.push_back(domain->new_element(b.var, !b.lower, b.lower ? b.value - 1 : b.value + 1));
        }
    }
};

// Fixes the first open variable to its lowest value.
struct Decision {
    Domain *domain;
    Trail *trail;
    int n;
    const Bound *decide()
    {
        for (int v = 0; v < n; ++v)
            if (trail->low(v) < trail->high(v)) return domain->new_element(v, false, trail->low(v));
        return domain->top();
    }
};

struct NoProofs {
    void set_proof(const Clause &) {}
    void begin_proof() {}
    void end_proof() {}
    void set_unsat_proof() {}
    void add_res_proof(size_t, const Bound *, const Bound *, const Clause &, const std::vector<const Bound *> &) {}
    void add_marking_proof(size_t, const Bound *, const Bound *) {}
};

struct Traits {
    using Element = const Bound *;
    using Domain = ::Domain;
    using Constraint = Clause;
    using Trail = ::Trail;
    using DeductionManager = Deduction;
    using ConstraintDepManager = Deps;
    using DecisionHeuristic = Decision;
    using AbductionManager = Abduction;
    using ChoiceHeuristic = Choice;
    using ProofManager = NoProofs;

    static size_t size(const Trail &t) { return t.elements.size(); }
    static Element at(const Trail &t, size_t p) { return t.elements[p]; }
    static void set_at(Trail &t, size_t p, Element e) { t.elements[p] = e; }
    static bool push(Trail &t, Element e)
    {
        t.marks.push_back(t.changed.size());
        t.elements.push_back(e);
        bool tightened = false;
        if (e->lower && e->value > t.low(e->var)) {
            t.lo[e->var].push_back(e->value);
            t.changed.push_back(e->var * 2 + 1);
            tightened = true;
        } else if (!e->lower && e->value < t.high(e->var)) {
            t.hi[e->var].push_back(e->value);
            t.changed.push_back(e->var * 2);
            tightened = true;
        }
        if (t.low(e->var) > t.high(e->var)) t.conflict = true;
        return tightened;
    }
    static void pop(Trail &t)
    {
        while (t.changed.size() > t.marks.back()) {
            int c = t.changed.back();
            t.changed.pop_back();
            (c & 1 ? t.lo : t.hi)[c / 2].pop_back();
        }
        t.marks.pop_back();
        t.conflict = false;
        t.elements.pop_back();
    }
    static uintptr_t key(Element e) { return uintptr_t(e->var) * 2 + (e->lower ? 1 : 0) + 2; }
    static Element copy(Domain &d, Element e) { return d.new_element(e->var, e->lower, e->value); }
    static Element negate(Domain &d, Element e)
    {
        return d.new_element(e->var, !e->lower, e->lower ? e->value - 1 : e->value + 1);
    }
    static Element asserting(Domain &d, const Clause *c) { return copy(d, &c->lits[0]); }
    static const std::vector<const Clause *> *deps(const Deps &c, Element e)
    {
        auto it = c.by_var.find(e->var);
        return it == c.by_var.end() ? nullptr : &it->second;
    }
    static void set_root_size(Choice &c, size_t n) { c.root_trail_size = n; }
    static void print(std::ostream &out, Element e) { out << "x" << e->var << (e->lower ? ">=" : "<=") << e->value; }
    static void print(std::ostream &out, const Clause *c) { out << (c ? "clause" : "NULL"); }
};

using Engine = trux::acdcl::Acdcl<Traits>;

bool holds(const std::vector<Clause> &cs, const std::vector<int> &a)
{
    for (const Clause &c : cs) {
        bool sat = false;
        for (const Bound &b : c.lits) sat |= b.lower ? a[b.var] >= b.value : a[b.var] <= b.value;
        if (!sat) return false;
    }
    return true;
}

bool brute_force(const std::vector<Clause> &cs, int n)
{
    std::vector<int> a(n, 0);
    for (;;) {
        if (holds(cs, a)) return true;
        int v = 0;
        while (v < n && ++a[v] == kValues) a[v++] = 0;
        if (v == n) return false;
    }
}

struct Outcome {
    bool sat;
    std::vector<int> values;
    Engine::Stats stats;
    const Clause *first_premise_leaf = nullptr;
    bool proof = false;
    // The input clauses the refutation rests on.
    std::vector<Clause> core;
};

Outcome solve(const std::vector<Clause> &cs, int n, bool decisions_only)
{
    Domain d;
    Outcome r;
    Trail t(n);
    {
        Deduction ded{&d};
        Deps deps;
        Decision dec{&d, &t, n};
        Abduction abd{&d};
        Choice ch;
        Engine e(nullptr, &d, &ded, &t, &deps, &dec, &abd, &ch);
        e.decisions_only = decisions_only;
        e.stats = &r.stats;
        for (const Clause &c : cs) {
            auto *copy = new Clause(c);
            e.do_add_constraint(copy, new Engine::InternalProof(copy), e.constraints);
        }
        r.sat = e.do_search();
        for (int v = 0; v < n; ++v) r.values.push_back(t.low(v));
        if (e.unsat_proof) {
            r.proof = true;
            auto *first = static_cast<Engine::InternalProof *>(e.unsat_proof->premises().at(0));
            r.first_premise_leaf = first->leaf();
            // The input clauses at the leaves of the refutation.
            std::vector<const Engine::InternalProof *> stack{e.unsat_proof};
            std::set<const Engine::InternalProof *> seen;
            std::set<const Clause *> leaves;
            while (!stack.empty()) {
                const Engine::InternalProof *p = stack.back();
                stack.pop_back();
                if (!seen.insert(p).second) continue;
                if (p->leaf()) leaves.insert(p->leaf());
                for (const Engine::InternalProof *q : p->premises()) stack.push_back(q);
            }
            for (size_t k = 0; k < cs.size(); ++k)
                if (leaves.count(e.constraints[k])) r.core.push_back(cs[k]);
            // Index of the input constraint, for the caller.
            for (size_t k = 0; k < cs.size(); ++k)
                if (e.constraints[k] == first->leaf()) r.first_premise_leaf = &cs[k];
        }
    }
    // The engine leaves the trail to its owner, whose domain takes the
    // elements back.
    for (const Bound *b : t.elements) d.release_element(b);
    return r;
}

Bound ge(int v, int x) { return Bound{v, true, x}; }
Bound le(int v, int x) { return Bound{v, false, x}; }

TEST(Acdcl, NothingToDecideAndConflictsOfTheInitialPropagation)
{
    Outcome empty = solve({}, 0, false);
    EXPECT_TRUE(empty.sat);
    EXPECT_EQ(empty.stats.decisions, 0u);

    // x0 >= 2 and x0 <= 1: the second unit fails as soon as it is examined.
    std::vector<Clause> cs(2);
    cs[0].lits = {ge(0, 2)};
    cs[1].lits = {le(0, 1)};
    Outcome r = solve(cs, 1, false);
    EXPECT_FALSE(r.sat);
    EXPECT_EQ(r.stats.decisions, 0u);
    EXPECT_EQ(r.stats.conflicts, 0u);
    ASSERT_TRUE(r.proof);
    EXPECT_EQ(r.first_premise_leaf, &cs[1]);

    // Decisions only: the refutation keeps no proof.
    Outcome d = solve(cs, 1, true);
    EXPECT_FALSE(d.sat);
    EXPECT_FALSE(d.proof);
}

// Restarts follow the schedule 10, 15, 22, 33, ... of learnt clauses since
// the previous restart.
void expect_restart_schedule(const Outcome &r)
{
    uint64_t learnt = r.stats.learnts, limit = 10, restarts = 0;
    while (learnt >= limit) {
        learnt -= limit;
        limit = static_cast<uint64_t>(static_cast<double>(limit) * 1.5);
        ++restarts;
    }
    EXPECT_EQ(r.stats.restarts, restarts);
}

// Five variables over four values, pairwise different: no solution, and
// enough conflicts to restart.
TEST(Acdcl, PigeonsRestartOnSchedule)
{
    const int n = 5;
    std::vector<Clause> cs;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            for (int v = 0; v < kValues; ++v) {
                Clause c;
                for (int x : {i, j}) {
                    if (v > 0) c.lits.push_back(le(x, v - 1));
                    if (v < kValues - 1) c.lits.push_back(ge(x, v + 1));
                }
                cs.push_back(c);
            }
    for (bool decisions_only : {false, true}) {
        Outcome r = solve(cs, n, decisions_only);
        EXPECT_FALSE(r.sat);
        EXPECT_GT(r.stats.restarts, 0u);
        expect_restart_schedule(r);
    }
}

// Random clause sets: the verdict is the enumeration's and a solution
// satisfies every clause.
TEST(Acdcl, RandomClauseSetsAgreeWithEnumeration)
{
    std::mt19937 rng(7);
    int sat = 0, unsat = 0;
    for (int round = 0; round < 600; ++round) {
        const int n = 2 + round % 5;
        std::vector<Clause> cs(4 + rng() % (8 * n));
        for (Clause &c : cs) {
            const int len = 1 + rng() % 3;
            for (int k = 0; k < len; ++k) {
                int v = rng() % n;
                bool lower = rng() & 1;
                int x = lower ? 1 + rng() % (kValues - 1) : rng() % (kValues - 1);
                c.lits.push_back(Bound{v, lower, x});
            }
        }
        const bool expected = brute_force(cs, n);
        for (bool decisions_only : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "round " << round << " decisions only " << decisions_only);
            Outcome r = solve(cs, n, decisions_only);
            ASSERT_EQ(r.sat, expected);
            if (r.sat) {
                EXPECT_TRUE(holds(cs, r.values));
                continue;
            }
            expect_restart_schedule(r);
            // The clauses at the leaves of the proof are unsatisfiable by
            // themselves: a theory conflict made of them is a conflict.
            if (r.proof) {
                EXPECT_FALSE(brute_force(r.core, n)) << r.core.size() << " of " << cs.size() << " clauses";
            }
        }
        (expected ? sat : unsat) += 1;
    }
    EXPECT_GT(sat, 100);
    EXPECT_GT(unsat, 100);
}


// A propagation that misses a conflict at level 0 finds it after a
// decision: the analysis then explains it by level-0 facts alone, and the
// refutation must still rest on every clause behind them.
TEST(Acdcl, ConflictOfLevelZeroFactsFoundAboveItKeepsEveryPremise)
{
    // x0 >= 3; x0 <= 2 or x1 >= 2; x2 <= 2; x3 <= 2; and x1 <= 1 or
    // x2 >= 3 or x3 >= 3, missed at its four examinations at level 0. The
    // decision x1 <= 2 wakes that clause, false under the facts of level 0;
    // the fact x1 >= 2 below the implication point rests on the first two
    // clauses.
    std::vector<Clause> cs(5);
    cs[0].lits = {ge(0, 3)};
    cs[1].lits = {le(0, 2), ge(1, 2)};
    cs[2].lits = {le(1, 1), ge(2, 3), ge(3, 3)};
    cs[2].skip = 4;
    cs[3].lits = {le(2, 2)};
    cs[4].lits = {le(3, 2)};
    Outcome r = solve(cs, 4, false);
    EXPECT_FALSE(r.sat);
    EXPECT_EQ(r.stats.decisions, 1u);
    ASSERT_TRUE(r.proof);
    EXPECT_EQ(r.core.size(), cs.size());
    EXPECT_FALSE(brute_force(r.core, 4));
}

} // namespace

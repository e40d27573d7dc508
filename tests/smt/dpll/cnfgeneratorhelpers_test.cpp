// Clause recognition and parent-slot counting of the clausifier's helper:
// a table of formulas (some with terms cached beforehand) against the
// expected clause verdict, the parent counts of small DAGs, and the shared
// visit marks left clear after every walk.
#include "smt/dpll/cnfgeneratorhelpers.h"

#include "smt/terms/termmanager.h"

#include <gtest/gtest.h>

#include <functional>

namespace trux {
namespace {

// Runs the clausifier's helper over small formulas and checks the clause verdicts it stores in a
// cache and the parent counts it keeps in a map. Each test gets its own term manager, which owns
// the formulas and the visit marks. The verdict test seeds a cache, runs the helper and reads the
// answer from that cache; the count test adds walks to one map and takes them away again. Both
// need equal terms built twice to be the same pointer, as the maps are keyed by address.
struct CnfHelperFixture : ::testing::Test {
    TermManager mgr;
    const Term_ *p, *q, *r, *a, *b, *c, *x, *y;
    const Term_ *quant; // forall v. v <= v
    CnfHelperFixture()
    {
        // Formulas must reach the helper in the shape written here. If Or(a, a) collapsed to a,
        // the root would be a itself and its expected count of 2 could not come out.
        mgr.simplification_enabled = false;
        const Term_ **slots[] = {&p, &q, &r, &a, &b, &c, &x, &y};
        const char *names[] = {"p", "q", "r", "a", "b", "c", "x", "y"};
        for (int i = 0; i < 8; ++i) *slots[i] = mgr.make_constant(mgr.make_symbol(names[i], mgr.bool_type));
        const Term_ *v = mgr.make_named_variable("v", mgr.int_type);
        quant = mgr.make_forall(v, mgr.make_leq(v, v));
    }
    const Term_ *Or(const Term_ *s, const Term_ *t) { return mgr.make_or(s, t); }
    const Term_ *And(const Term_ *s, const Term_ *t) { return mgr.make_and(s, t); }
    const Term_ *Not(const Term_ *s) { return mgr.make_not(s); }
    const Term_ *Iff(const Term_ *s, const Term_ *t) { return mgr.make_iff(s, t); }
    // Also true for an empty vector, so on its own it does not show that a walk used the marks;
    // ParentCounts checks that separately.
    bool marks_clear() const
    {
        for (bool m : mgr.scratch_flags) {
            if (m) return false;
        }
        return true;
    }
};

// The callbacks take the fixture so that a case's terms are made in the running test's manager,
// when its turn comes.
struct ClauseCase {
    const char *name;
    std::function<const Term_ *(CnfHelperFixture &)> formula;
    // Terms given a cache entry (with the value) before the formula is checked.
    std::function<std::vector<std::pair<const Term_ *, bool>>(CnfHelperFixture &)> cached;
    bool expected;
};

TEST_F(CnfHelperFixture, ClauseVerdicts)
{
    using F = CnfHelperFixture;
    auto none = [](F &) { return std::vector<std::pair<const Term_ *, bool>>{}; };
    auto c_clause = [](F &f) { return std::vector<std::pair<const Term_ *, bool>>{{f.c, true}}; };
    const ClauseCase cases[] = {
        {"atom", [](F &f) { return f.p; }, none, true},
        {"negated atom", [](F &f) { return f.Not(f.p); }, none, true},
        {"p or not q", [](F &f) { return f.Or(f.p, f.Not(f.q)); }, none, true},
        {"not (p and q)", [](F &f) { return f.Not(f.And(f.p, f.q)); }, none, true},
        {"not (p and not q) or r", [](F &f) { return f.Or(f.Not(f.And(f.p, f.Not(f.q))), f.r); }, none, true},
        {"not not (p or q)", [](F &f) { return f.Not(f.Not(f.Or(f.p, f.q))); }, none, true},
        {"p iff q", [](F &f) { return f.Iff(f.p, f.q); }, none, true},
        {"not (p iff not q)", [](F &f) { return f.Not(f.Iff(f.p, f.Not(f.q))); }, none, true},
        {"p and q", [](F &f) { return f.And(f.p, f.q); }, none, false},
        {"not (p or q)", [](F &f) { return f.Not(f.Or(f.p, f.q)); }, none, false},
        {"p iff (q and r)", [](F &f) { return f.Iff(f.p, f.And(f.q, f.r)); }, none, false},
        {"p or (q iff r)", [](F &f) { return f.Or(f.p, f.Iff(f.q, f.r)); }, none, false},
        {"p or true", [](F &f) { return f.Or(f.p, f.mgr.true_term); }, none, false},
        // Quantified terms are atoms.
        {"quantifier", [](F &f) { return f.quant; }, none, true},
        {"p or not quantifier", [](F &f) { return f.Or(f.p, f.Not(f.quant)); }, none, true},
        // The last argument is walked first: the negated conjunction is read
        // first, and the positive one met again is not examined again.
        {"(a and b) or not (a and b)", [](F &f) { return f.Or(f.And(f.a, f.b), f.Not(f.And(f.a, f.b))); }, none,
         true},
        {"not (a and b) or (a and b)", [](F &f) { return f.Or(f.Not(f.And(f.a, f.b)), f.And(f.a, f.b)); }, none,
         false},
        // A cached clause is accepted under positive polarity only, and a
        // cached term met again is not tested again.
        {"p or c, c cached", [](F &f) { return f.Or(f.p, f.c); }, c_clause, true},
        {"p or not c, c cached", [](F &f) { return f.Or(f.p, f.Not(f.c)); }, c_clause, false},
        {"not c or c, c cached", [](F &f) { return f.Or(f.Not(f.c), f.c); }, c_clause, true},
        {"c or not c, c cached", [](F &f) { return f.Or(f.c, f.Not(f.c)); }, c_clause, false},
        {"p or (q or r), (q or r) cached", [](F &f) { return f.Or(f.p, f.Or(f.q, f.r)); },
         [](F &f) { return std::vector<std::pair<const Term_ *, bool>>{{f.Or(f.q, f.r), true}}; }, true},
        {"p or (q iff r), iff cached as clause", [](F &f) { return f.Or(f.p, f.Iff(f.q, f.r)); },
         [](F &f) { return std::vector<std::pair<const Term_ *, bool>>{{f.Iff(f.q, f.r), true}}; }, false},
        {"p or c, c cached false", [](F &f) { return f.Or(f.p, f.c); },
         [](F &f) { return std::vector<std::pair<const Term_ *, bool>>{{f.c, false}}; }, false},
    };
    // Cache and helper are new for every case, so no verdict carries over. The manager is shared,
    // so a mark left set by one walk would still be there for the next case; hence the check in
    // each round.
    for (const ClauseCase &k : cases) {
        hsh::HashMap<const Term_ *, bool> cache;
        for (auto &e : k.cached(*this)) cache[e.first] = e.second;
        CnfHelper helper(&mgr);
        const Term_ *t = k.formula(*this);
        helper.check_clause(t, cache);
        // Looked up with find, since operator[] would insert an entry and hide that no verdict was
        // stored.
        auto it = cache.find(t);
        ASSERT_NE(it, cache.end()) << k.name;
        EXPECT_EQ(it->second, k.expected) << k.name;
        EXPECT_TRUE(marks_clear()) << k.name;
    }
}

// The seeded values are the reverse of what a walk would give: p and q is no clause, p or q is
// one. The size of 2 shows that the arguments got no entries of their own.
TEST_F(CnfHelperFixture, ExistingEntryIsKept)
{
    hsh::HashMap<const Term_ *, bool> cache;
    CnfHelper helper(&mgr);
    const Term_ *conj = And(p, q), *disj = Or(p, q);
    cache[conj] = true;
    cache[disj] = false;
    helper.check_clause(conj, cache);
    helper.check_clause(disj, cache);
    EXPECT_TRUE(cache[conj]);
    EXPECT_FALSE(cache[disj]);
    EXPECT_EQ(cache.size(), 2u);
}

TEST_F(CnfHelperFixture, ParentCounts)
{
    CnfHelper helper(&mgr);
    hsh::HashMap<const Term_ *, int> counts;
    // Reads without inserting; a zero entry made by operator[] would upset the later empty and
    // size checks.
    auto count = [&counts](const Term_ *t) {
        auto it = counts.find(t);
        return it == counts.end() ? 0 : it->second;
    };
    // Argument slots are counted, not distinct parents: a fills both slots of one disjunction,
    // giving 2. The walk with false subtracts the same slots, and an entry that reaches zero
    // leaves the map.
    helper.find_parents(Or(a, a), counts, true);
    EXPECT_EQ(count(a), 2);
    helper.find_parents(Or(a, a), counts, false);
    EXPECT_TRUE(counts.empty());

    // a has one slot in the conjunction and one in the disjunction, so 2. The root f fills no slot
    // and gets no entry.
    const Term_ *f = And(a, Or(a, b));
    helper.find_parents(f, counts, true);
    EXPECT_EQ(count(a), 2);
    EXPECT_EQ(count(b), 1);
    EXPECT_EQ(count(Or(a, b)), 1);
    EXPECT_EQ(counts.count(f), 0u);
    helper.find_parents(f, counts, false);
    EXPECT_TRUE(counts.empty());

    // s is reached once from each root. x has a single slot, inside s, yet counts 2, because the
    // second call walks s afresh. Taking g1 away removes just its share, so s and x fall to 1.
    const Term_ *s = And(x, y);
    const Term_ *g1 = Or(s, p), *g2 = Or(q, Not(s));
    helper.find_parents(g1, counts, true);
    helper.find_parents(g2, counts, true);
    EXPECT_EQ(count(s), 2);
    EXPECT_EQ(count(x), 2);
    EXPECT_EQ(count(y), 2);
    helper.find_parents(g1, counts, false);
    EXPECT_EQ(count(s), 1);
    EXPECT_EQ(count(x), 1);
    helper.find_parents(g2, counts, false);
    EXPECT_TRUE(counts.empty());

    // A quantified term is an atom: its variable and body get no counts.
    helper.find_parents(Or(p, quant), counts, true);
    EXPECT_EQ(count(quant), 1);
    // The two entries are p and quant.
    EXPECT_EQ(counts.size(), 2u);
    EXPECT_TRUE(marks_clear());
    EXPECT_FALSE(mgr.scratch_flags.empty()); // the walks use the manager's marks
}

} // namespace
} // namespace trux

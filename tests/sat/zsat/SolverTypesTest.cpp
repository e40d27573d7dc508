// Containers of the SAT solver: growth rules, clause layout, heap and queue
// order, sort and three-valued logic.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "sat/zsat/SolverTypes.h"

using namespace Zsat;

TEST(ZsatVec, GrowthSteps) {
    vec<int> v;
    v.push(1);
    EXPECT_EQ(v.capacity(), 2);
    vec<int> w;
    w.capacity(10);
    EXPECT_EQ(w.capacity(), 10);
    w.growTo(10, 7);
    w.push(3);
    EXPECT_EQ(w.capacity(), 16);
    EXPECT_EQ(w[9], 7);
    EXPECT_EQ(w.last(), 3);
}

TEST(ZsatArena, ReserveAndClauseLayout) {
    ClauseAllocator ca;
    ca.reserve(1048576);
    EXPECT_EQ(ca.cap_words(), 1114192u);

    ca.extra_word = true;
    vec<Lit> ps;
    ps.push(mkLit(0));
    ps.push(~mkLit(33));
    ps.push(mkLit(5));
    CRef cr = ca.alloc(ps);
    Clause& c = ca[cr];
    EXPECT_EQ(c.size(), 3);
    EXPECT_FALSE(c.learnt());
    EXPECT_TRUE(c.has_extra());
    EXPECT_EQ(c.abstraction(), (1u << 0) | (1u << 1) | (1u << 5));  // 33 & 31 == 1
    EXPECT_EQ(ca.size(), 5u);

    // Strengthening shifts later literals down and recomputes the abstraction.
    c.strengthen(~mkLit(33));
    EXPECT_EQ(c.size(), 2);
    EXPECT_EQ(c[1], mkLit(5));
    EXPECT_EQ(c.abstraction(), (1u << 0) | (1u << 5));

    ca.free(cr);
    EXPECT_EQ(ca.wasted(), 4u);  // header + 2 literals + extra word

    // Relocation into an arena without extra words: problem clause loses it,
    // learnt clause keeps its activity.
    CRef lr = ca.alloc(ps, true);
    ca[lr].activity() = 2.5f;
    ClauseAllocator to;
    CRef moved = lr;
    ca.reloc(moved, to);
    EXPECT_TRUE(ca[lr].reloced());
    EXPECT_EQ(ca[lr].relocation(), moved);
    EXPECT_FLOAT_EQ(to[moved].activity(), 2.5f);
    CRef again = lr;
    ca.reloc(again, to);
    EXPECT_EQ(again, moved);
}

TEST(ZsatQueue, GrowsKeepingOrder) {
    Queue<CRef> q;
    q.insert(1);
    EXPECT_EQ(q.bufSize(), 2);
    EXPECT_EQ(q.firstIndex(), 0);
    EXPECT_EQ(q.endIndex(), 1);
    q.insert(2);
    EXPECT_EQ(q.bufSize(), 3);
    // Wrap around: pop one, push more so that the buffer grows while wrapped.
    q.pop();
    for (CRef i = 3; i <= 7; i++) q.insert(i);
    std::vector<CRef> out;
    while (q.size() > 0) {
        out.push_back(q.peek());
        q.pop();
    }
    EXPECT_EQ(out, (std::vector<CRef>{2, 3, 4, 5, 6, 7}));
    q.clear();
    EXPECT_EQ(q.bufSize(), 1);
}

namespace {
struct ByKey {
    const vec<double>& key;
    bool operator()(Var a, Var b) const { return key[a] < key[b]; }
};
}  // namespace

TEST(ZsatHeap, OrdersByComparisonUnderUpdates) {
    std::mt19937 rng(7);
    vec<double> key;
    for (int i = 0; i < 200; i++) key.push((double)(rng() % 1000));
    Heap<ByKey> h(ByKey{key});
    for (int i = 0; i < 200; i += 2) h.insert(i);
    for (int i = 0; i < 200; i += 6) {
        key[i] = -(double)i;  // raise rank
        h.decrease(i);
    }
    h.update(1);  // absent: inserted
    EXPECT_TRUE(h.inHeap(1));
    double last = -1e9;
    int n = 0;
    while (!h.empty()) {
        Var v = h.removeMin();
        EXPECT_GE(key[v], last);
        last = key[v];
        n++;
    }
    EXPECT_EQ(n, 101);

    vec<Var> ns;
    for (int i = 0; i < 50; i++) ns.push(i);
    h.build(ns);
    EXPECT_EQ(h.size(), 50);
    EXPECT_FALSE(h.inHeap(100));
}

// The decision heap removes its root by moving the hole down and the last
// entry up; the layout must stay that of sifting down, which the generic heap
// does: with few distinct keys (ties everywhere, as among the unbumped
// variables of a fresh solver) both remove the same variables in the same
// order under a mix of inserts, raised keys, removals and scaling.
TEST(ZsatHeap, ActivityHeapRemovesInTheOrderOfTheGenericHeap) {
    struct ByActivity {
        const vec<double>& act;
        bool operator()(Var a, Var b) const { return act[a] > act[b]; }
    };
    for (int distinct : {1, 3, 50}) {
        std::mt19937 rng((unsigned)distinct);
        vec<double> act;
        const int n = 300;
        for (int i = 0; i < n; i++) act.push((double)(rng() % distinct));
        Heap<ByActivity> ref(ByActivity{act});
        ActivityHeap h(act);
        for (int round = 0; round < 2000; round++) {
            int op = (int)(rng() % 8);
            Var v = (Var)(rng() % n);
            if (op < 4) {
                if (!h.inHeap(v)) {
                    h.insert(v);
                    ref.insert(v);
                }
            } else if (op < 6) {
                if (h.inHeap(v)) {
                    act[v] += (double)(rng() % 3);
                    h.decrease(v);
                    ref.decrease(v);
                }
            } else if (op == 6 && round % 97 == 0) {
                for (int i = 0; i < n; i++) act[i] *= 0.5;
                h.scale(0.5);
            } else {
                for (int k = (int)(rng() % 5); k >= 0 && !h.empty(); k--) ASSERT_EQ(h.removeMin(), ref.removeMin());
            }
            ASSERT_EQ(h.size(), ref.size());
        }
        while (!h.empty()) ASSERT_EQ(h.removeMin(), ref.removeMin()) << distinct;
        EXPECT_TRUE(ref.empty());
    }
}

TEST(ZsatSort, MatchesStdSortOnSmallAndLargeArrays) {
    std::mt19937 rng(3);
    for (int size : {0, 1, 2, 15, 16, 100, 1000}) {
        vec<int> v;
        std::vector<int> ref;
        for (int i = 0; i < size; i++) {
            int x = (int)(rng() % 50);
            v.push(x);
            ref.push_back(x);
        }
        sort(v);
        std::sort(ref.begin(), ref.end());
        for (int i = 0; i < size; i++) ASSERT_EQ(v[i], ref[i]) << "size " << size;
    }
}

// Equal keys: the exact order among them is the algorithm's (it decides
// which learnt clauses a reduction drops), so the permutation is checked.
// The small case is traced by hand (selection sort swaps the later tie
// forward); the 40-element one goes through the middle-pivot partition and
// both recursive halves.
TEST(ZsatSort, TiesLandInTheOrderTheAlgorithmGives) {
    struct Keyed {
        int key;
        int tag;
    };
    struct ByKey {
        bool operator()(const Keyed& a, const Keyed& b) const { return a.key < b.key; }
    };
    auto tags_after_sort = [](std::vector<Keyed> in) {
        vec<Keyed> v;
        for (const Keyed& k : in) v.push(k);
        sort(v, ByKey());
        std::vector<int> tags;
        for (int i = 0; i < v.size(); i++) tags.push_back(v[i].tag);
        return tags;
    };
    EXPECT_EQ(tags_after_sort({{1, 0}, {0, 1}, {1, 2}, {0, 3}}), (std::vector<int>{1, 3, 2, 0}));

    std::vector<Keyed> forty;
    for (int i = 0; i < 40; i++) forty.push_back({(i * 7 + 3) % 4, i});
    const std::vector<int> want = {31, 27, 23, 19, 35, 15, 11, 39, 3,  7,  30, 26, 2,  22,
                                   34, 18, 38, 10, 14, 6,  9,  1,  29, 25, 33, 13, 21, 37,
                                   5,  17, 32, 36, 28, 24, 20, 16, 12, 8,  4,  0};
    EXPECT_EQ(tags_after_sort(forty), want);
}

TEST(ZsatLbool, ValuesAndLiteralNegation) {
    EXPECT_TRUE(l_Undef == lbool((uint8_t)3));  // any value with bit 1 set
    EXPECT_FALSE(l_True == l_False);
    EXPECT_TRUE((l_True ^ true) == l_False);
    EXPECT_TRUE(lbool(true) == l_True);
    EXPECT_TRUE(lbool(false) == l_False);
    Lit p = mkLit(4, true);
    EXPECT_EQ(toInt(p), 9);
    EXPECT_EQ(var(~p), 4);
    EXPECT_FALSE(sign(~p));
    EXPECT_EQ(toInt(lit_Undef), -2);
    EXPECT_EQ(toInt(lit_Error), -1);

    LSet s;
    s.insert(p);
    s.insert(mkLit(1));
    s.insert(p);
    EXPECT_EQ(s.size(), 2);
    EXPECT_TRUE(s.has(p));
    s.clear();
    EXPECT_FALSE(s.has(p));
}

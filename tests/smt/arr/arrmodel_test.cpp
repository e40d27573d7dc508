// Array values from the model builder and term values from the model
// evaluator, over a model computer that answers from a table.
#include "smt/preprocessing/arrmodel.h"

#include "smt/euf/eufsolver.h"
#include "smt/terms/term.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/modelcomputer.h"

#include <gtest/gtest.h>

#include <map>

using namespace trux;

namespace {

struct TableComputer : arr::ModelComputer {
    TermManager &tm;
    std::map<const Term_ *, const Term_ *> values;
    const Term_ *fallback_element;
    std::map<const Term_ *, int> asked;
    TableComputer(TermManager &m, const Term_ *d) : tm(m), fallback_element(d) {}
    bool compute() override { return true; }
    const Term_ *operator()(const Term_ *t) override
    {
        ++asked[t];
        auto it = values.find(t);
        if (it != values.end())
            return it->second;
        return tm.is_number(t->symbol) ? t : nullptr;
    }
    void notify(const Term_ *) override {}
    int get_hint(const Term_ *) override { return 0; }
    const Term_ *get_base_array_value(const Type *array_sort) override
    {
        return tm.make_array_const(array_sort, fallback_element);
    }
};

struct ArrayModelFixture : ::testing::Test {
    TermManager tm;
    const Type *A = tm.get_array_type(tm.int_type, tm.int_type);
    const Term_ *n(int k) { return tm.make_number(k); }
    const Term_ *arr(const char *name) { return tm.make_constant(tm.make_symbol(name, A)); }
    const Term_ *num(const char *name) { return tm.make_constant(tm.make_symbol(name, tm.int_type)); }
    TableComputer mc{tm, n(0)};
    euf::Solver es{tm};
    // The value of t as the chain of writes (index, element) from the
    // outermost in, and the element of the constant array at its bottom.
    static std::vector<std::pair<const Term_ *, const Term_ *>> writes_of(const TermManager &m, const Term_ *t,
                                                                          const Term_ *&base_element)
    {
        std::vector<std::pair<const Term_ *, const Term_ *>> w;
        for (; m.get_tag(t->symbol) == SymbolTag::ARRAY_WRITE; t = t->children[0])
            w.emplace_back(t->children[1], t->children[2]);
        EXPECT_EQ(m.get_tag(t->symbol), SymbolTag::ARRAY_CONST);
        base_element = t->arity() ? t->children[0] : nullptr;
        return w;
    }
};

TEST_F(ArrayModelFixture, ClassValuesFromReadsAndBases)
{
    const Term_ *a = arr("a"), *b = arr("b"), *lone = arr("lone"), *free_arr = arr("free");
    const Term_ *i = num("i"), *j = num("j"), *k = num("k");
    // a = b; reads a[i] = 7, b[j] = 0 (the default element), a[k] = 9 with
    // k and i at one index value: one write at 1, none at 2.
    es.tell_atom(free_arr);
    es.push_constraint(es.tell_atom(tm.make_equal(a, b))->term, true);
    ASSERT_TRUE(es.check());
    const Term_ *ri = tm.make_array_read(a, i), *rj = tm.make_array_read(b, j), *rk = tm.make_array_read(a, k);
    mc.values = {{i, n(1)}, {j, n(2)}, {k, n(1)}, {ri, n(7)}, {rj, n(0)}, {rk, n(7)}};
    // Reads of an array the congruence closure never saw: 3 -> 5, 4 -> 6;
    // the write at the index value with the smaller symbol id is outermost.
    const Term_ *x = num("x"), *y = num("y");
    const Term_ *rx = tm.make_array_read(lone, x), *ry = tm.make_array_read(lone, y);
    mc.values.insert({{x, n(4)}, {y, n(3)}, {rx, n(6)}, {ry, n(5)}});

    arr::ModelBuilder mb(&tm, &mc, &es);
    mb.add_read(ri, a);
    mb.add_read(rj, b);
    mb.add_read(rk, a);
    mb.add_read(rx, lone);
    mb.add_read(ry, lone);
    mb.build_model();

    const Term_ *d;
    auto wa = writes_of(tm, mb.get_value(a), d);
    EXPECT_EQ(d, n(0));
    ASSERT_EQ(wa.size(), 1u);
    EXPECT_EQ(wa[0], std::make_pair(n(1), n(7)));
    EXPECT_EQ(mb.get_value(b), mb.get_value(a));

    auto wl = writes_of(tm, mb.get_value(lone), d);
    ASSERT_EQ(wl.size(), 2u);
    EXPECT_LT(wl[0].first->symbol->id, wl[1].first->symbol->id);
    std::map<const Term_ *, const Term_ *> at(wl.begin(), wl.end());
    EXPECT_EQ(at[n(3)], n(5));
    EXPECT_EQ(at[n(4)], n(6));

    // No reads, no base, no constant member: the computer's default array.
    EXPECT_EQ(mb.get_value(free_arr), mc.get_base_array_value(A));
    // Not an array, or outside every class: no value.
    EXPECT_EQ(mb.get_value(i), nullptr);
    EXPECT_EQ(mb.get_value(arr("unseen")), nullptr);
}

TEST_F(ArrayModelFixture, ConstantBaseUnderWritesWithoutARecordedBase)
{
    const Term_ *K = tm.make_array_const(A, n(4));
    const Term_ *i = num("i"), *j = num("j");
    const Term_ *w = tm.make_array_write(tm.make_array_write(K, i, n(1)), j, n(2));
    es.tell_atom(w);
    ASSERT_TRUE(es.check());
    mc.values = {{i, n(10)}, {j, n(11)}};
    arr::ModelBuilder mb(&tm, &mc, &es);
    mb.build_model();
    std::vector<const Term_ *> cls{w};
    EXPECT_EQ(mb.get_base_value(cls), K);
    const Term_ *d;
    auto ws = writes_of(tm, mb.get_value(w), d);
    EXPECT_EQ(d, n(4));
    std::map<const Term_ *, const Term_ *> at(ws.begin(), ws.end());
    EXPECT_EQ(at[n(10)], n(1));
    EXPECT_EQ(at[n(11)], n(2));
}

TEST_F(ArrayModelFixture, NoModelComputerNoValue)
{
    const Term_ *a = arr("a");
    es.tell_atom(a);
    arr::ModelBuilder mb(&tm, nullptr, &es);
    mb.add_read(tm.make_array_read(a, n(1)), a);
    mb.build_model();
    EXPECT_EQ(mb.get_value(a), nullptr);
}

TEST_F(ArrayModelFixture, EvaluatorKeepsConstantsAndUnevaluatedIte)
{
    hsh::HashMap<const Term_ *, const Term_ *> cache;
    arr::ModelEvaluator ev(&tm, cache, mc);
    auto eval = [&](const Term_ *t) {
        TermVisitor<arr::ModelEvaluator> walk(&ev);
        walk.visit(t, false);
        return cache[t];
    };
    for (const Term_ *t : {tm.true_term, tm.false_term, n(5)})
        EXPECT_EQ(eval(t), t);
    const Term_ *c = tm.make_constant(tm.make_symbol("c", tm.bool_type));
    const Term_ *p = num("p"), *q = num("q");
    const Term_ *ite = tm.make_term_ite(c, p, q);
    EXPECT_EQ(eval(ite), ite);
    EXPECT_EQ(mc.asked.count(c) + mc.asked.count(p) + mc.asked.count(q), 0u);
    // A term the computer values takes that value; other terms are
    // rebuilt from the values of their arguments.
    mc.values = {{p, n(2)}, {q, n(3)}};
    // (No simplifier is installed here, so the rebuilt term is not folded.)
    EXPECT_EQ(eval(tm.make_equal(p, q)), tm.make_equal(n(2), n(3)));
}

} // namespace

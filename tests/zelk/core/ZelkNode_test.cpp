// Expression utilities of the contract layer.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <functional>
#include <utility>
#include <vector>
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "zelk/core/parser/zelkSymbols.h"
#include "zelk/core/utils/ZelkNode.h"
#include "campaign.h"
#include "zelk_fixture.h"

namespace {

// Checks expression utilities on small formulas built through one ZelkEnv. Nodes come from a
// shared table, where the same type and children give the same pointer, so many checks compare
// node pointers directly and a match proves the whole structure equal. Where order or shape is
// easier to read as text, the texts helpers turn a list or set into printed strings. Lists and
// sets that the utilities hand back belong to the test, which destroys or releases them after the
// comparison.
struct ZelkNodeTest : ::testing::Test {
  node_ptr a() const { return t.atom("a"); }
  node_ptr b() const { return t.atom("b"); }
  node_ptr c() const { return t.atom("c"); }
  node_ptr d() const { return t.atom("d"); }
  // A null right child makes the unary nodes, so op(NOT, a()) and op(AND, a(), b()) go through the
  // same lookup.
  node_ptr op(int type, node_ptr l, node_ptr r = nullptr) const { return t.find(type, l, r); }
  // An iterative node over index i with lo <= i < hi.
  node_ptr iter(int type, node_ptr body, const char* i, int lo, int hi) const
  {
    node_ptr var = t.atom(i);
    // The body goes in the left child and the pair of comparisons in the right one: "j", 0, 2
    // gives the pair 0 <= j, j < 2. Tests rely on this when they take cdr of an iterative node to
    // reach its bounds.
    return op(type, body, op(CONS, op(LE, t.num(lo), var), op(LT, var, t.num(hi))));
  }
  std::vector<std::string> texts(Olist_ptr l) const
  {
    std::vector<std::string> out;
    for (Oiter it = Olist_first(l); !Oiter_is_end(it); it = Oiter_next(it)) out.push_back(t.text((node_ptr)Oiter_element(it)));
    return out;
  }
  // Strings come out in the set's own iteration order; tests that should not depend on it sort the
  // result first.
  std::vector<std::string> texts(Set_t s) const
  {
    std::vector<std::string> out;
    for (Set_Iterator_t it = Set_GetFirstIter(s); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
      out.push_back(t.text((node_ptr)Set_GetMember(s, it)));
    }
    return out;
  }
  ZelkEnv t;
};

TEST_F(ZelkNodeTest, SplitsConjunctsLeftToRight)
{
  // The input is ((a & (b & c)) & d), nested on both sides, so a splitter that followed only one
  // side would leave a conjunction whole.
  Olist_ptr l = ZelkNode_split_formula_conjucts(t.env, op(AND, op(AND, a(), op(AND, b(), c())), d()));
  EXPECT_EQ(texts(l), (std::vector<std::string>{"a", "b", "c", "d"}));
  Olist_destroy(l);
  // A formula whose top is not a conjunction comes back as a list of one element, not as an empty
  // list.
  l = ZelkNode_split_formula_conjucts(t.env, op(OR, a(), b()));
  EXPECT_EQ(texts(l), (std::vector<std::string>{"(a | b)"}));
  Olist_destroy(l);
}

TEST_F(ZelkNodeTest, SubstituteKeepsSharingAndPortDirections)
{
  node_ptr f = op(AND, a(), op(NOT, b()));
  // Replacing a by itself must return the very node passed in, not merely an equal text.
  EXPECT_EQ(ZelkNode_substitute(t.nodes(), f, a(), a()), f);
  EXPECT_EQ(ZelkNode_substitute(t.nodes(), f, b(), c()), op(AND, a(), op(NOT, c())));
  // A port node carries an integer beside its ZELK_PORT part. Substitution rebuilds the node when
  // the name inside changes, and must carry the 3 over to the new one.
  node_ptr port = t.port(3, "b", t.boolean_type());
  node_ptr renamed = ZelkNode_substitute(t.nodes(), port, b(), c());
  EXPECT_EQ(node_get_int(renamed), 3);
  EXPECT_EQ(cdr(renamed), t.find(ZELK_PORT, c(), t.boolean_type()));
}

// Connections applied in one call give what one substitution per connection
// in list order gives, on the orders where a single walk would differ: a
// right side holding a later (or earlier) left side, a left side inside
// another, a right side that forms a left side once placed, a repeated left
// side, an indexed name.
TEST_F(ZelkNodeTest, SubstitutionsInOrderMatchOneByOne)
{
  // Computes the expected result by folding single substitutions over the list, then compares it
  // by pointer with the batch call. It returns the batch result so that callers can also pin the
  // exact text.
  auto in_order = [&](node_ptr f, const std::vector<std::pair<node_ptr, node_ptr>>& conns) {
    std::vector<node_ptr> lhs, rhs;
    node_ptr one_by_one = f;
    for (const auto& [l, r] : conns) {
      lhs.push_back(l);
      rhs.push_back(r);
      one_by_one = ZelkNode_substitute(t.nodes(), one_by_one, l, r);
    }
    node_ptr batch = ZelkNode_substitute_in_order(t.nodes(), f, lhs, rhs);
    EXPECT_EQ(batch, one_by_one) << t.text(batch) << " vs " << t.text(one_by_one);
    return batch;
  };
  node_ptr s1o = t.dot("s1", "o"), s2i = t.dot("s2", "i"), s2o = t.dot("s2", "o"), s3i = t.dot("s3", "i");
  node_ptr chain = op(AND, op(OP_GLOBAL, op(IMPLIES, s2i, s2o)), op(OP_GLOBAL, op(IMPLIES, s3i, t.atom("ack"))));
  // The s2.o placed by the second connection stays, because no later connection has it on the
  // left.
  EXPECT_EQ(t.text(in_order(chain, {{s2i, s1o}, {s3i, s2o}, {t.atom("ack"), t.dot("s3", "o")}})),
            "( G (s1.o -> s2.o) &  G (s2.o -> s3.o))");
  // Step by step, (a & b) becomes (b & b) and then (c & c): the second connection also rewrites
  // the b that the first one placed.
  EXPECT_EQ(t.text(in_order(op(AND, a(), b()), {{a(), b()}, {b(), c()}})), "(c & c)");
  // With the order reversed, (a & b) becomes (a & c) and then (b & c); the b placed last is not
  // rewritten.
  EXPECT_EQ(t.text(in_order(op(AND, a(), b()), {{b(), c()}, {a(), b()}})), "(b & c)");
  // The first connection removes every a, so the second finds nothing to replace.
  EXPECT_EQ(t.text(in_order(op(AND, a(), b()), {{a(), c()}, {a(), d()}})), "(c & b)");
  node_ptr sp = t.dot("s", "p");
  in_order(op(AND, sp, t.dot("s", "r")), {{t.atom("s"), t.atom("u")}, {sp, a()}});
  in_order(op(AND, sp, t.dot("s", "r")), {{sp, a()}, {t.atom("s"), t.atom("u")}});
  // Replacing a turns a.p into s.p, a left side that did not exist in the input, and the next
  // connection turns that into c.
  EXPECT_EQ(t.text(in_order(t.dot("a", "p"), {{a(), t.atom("s")}, {sp, c()}})), "c");
  in_order(op(AND, t.find(DOT, t.atom("s"), t.elem(t.atom("p"), 1)), a()), {{a(), b()}});
  // With no connections the batch call must return the formula itself.
  in_order(op(AND, a(), op(NOT, a())), {});
  // Random connection lists over a few names and contexts.
  const std::vector<node_ptr> names = {a(), b(), c(), t.atom("s"), sp, t.dot("s", "q"), t.dot("a", "p"), t.top("b")};
  unsigned seed = zelk_test::campaign_seed(11);
  // A linear congruential generator: unsigned arithmetic wraps by definition, and the shift drops
  // the low bits, which repeat with short periods. The argument must not be zero.
  auto rnd = [&](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  // Held in a std::function so that the lambda can call itself. A branch ends at depth 0, or
  // earlier with one chance in three, which mixes shallow and deep operands.
  std::function<node_ptr(int)> formula = [&](int depth) -> node_ptr {
    if (depth == 0 || rnd(3) == 0) return names[rnd((unsigned)names.size())];
    const int ops[] = {AND, OR, NOT, OP_GLOBAL};
    const int o = ops[rnd(4)];
    return o == AND || o == OR ? op(o, formula(depth - 1), formula(depth - 1)) : op(o, formula(depth - 1));
  };
  for (int round = zelk_test::campaign_rounds(300, 20000); round > 0; --round) {
    std::vector<std::pair<node_ptr, node_ptr>> conns;
    // k runs from rnd(5) down to 0, so a list has one to five connections. Left sides are drawn
    // from the same few names as the operands, which makes repeated and overlapping ones frequent.
    for (int k = (int)rnd(5); k >= 0; --k) conns.emplace_back(names[rnd((unsigned)names.size())], formula(1));
    in_order(formula(4), conns);
  }
}

TEST_F(ZelkNodeTest, NamesAndContexts)
{
  node_ptr sp = t.dot("s", "p");
  EXPECT_EQ(ZelkNode_uncontextualize_symbol(t.env, sp), t.atom("p"));
  // The context is removed beneath the index, and the index itself is kept.
  EXPECT_EQ(ZelkNode_uncontextualize_symbol(t.env, t.elem(sp, 3)), t.elem(t.atom("p"), 3));
  // A bit selection is not accepted as a symbol, and the answer is null rather than an error.
  EXPECT_EQ(ZelkNode_uncontextualize_symbol(t.env, op(BIT, sp, t.num(1))), nullptr);
  // Here both the index and the context go: s.p[2] gives p.
  EXPECT_EQ(Zelk_get_atom_from_symbol(t.elem(sp, 2)), t.atom("p"));
  EXPECT_EQ(ZelkNode_remove_nil_context_from_expr(t.env, op(AND, t.top("x"), a())), op(AND, t.atom("x"), a()));
  EXPECT_EQ(ZelkNode_concat_contexts_without_normalization(t.env, t.atom("s"), t.top("p")), sp);
  // The context is put on each name, below the index: b[1] becomes s.b[1], and the number 1 is
  // left alone.
  EXPECT_EQ(t.text(ZelkNode_contextualize_expr(t.env, op(AND, a(), t.elem(b(), 1)), t.atom("s"), nullptr)),
            "(s.a & s.b[1])");
  EXPECT_EQ(ZelkNode_get_uncontextualized_expr(t.nodes(), t.elem(sp, 1), nullptr), t.elem(t.atom("p"), 1));
}

TEST_F(ZelkNodeTest, SearchesStopAtLeavesButTestTheirType)
{
  EXPECT_TRUE(ZelkNode_contains_node_type(op(NOT, a()), ATOM));
  EXPECT_FALSE(ZelkNode_contains_node_type(t.num(1), ATOM));
  // The 2 is the count of node types that follow and must match them. One hit is enough: NOT is
  // present, NEXT is not.
  EXPECT_TRUE(ZelkNode_contains_node_types(op(NOT, a()), 2, NEXT, NOT));
  EXPECT_TRUE(ZelkNode_expr_contains_temporal_op(op(OP_GLOBAL, a())));
  // NEXT does not count as a temporal operator here; it has its own search, checked next.
  EXPECT_FALSE(ZelkNode_expr_contains_temporal_op(op(NEXT, a())));
  EXPECT_TRUE(ZelkNode_expr_contains_next_op(op(AND, a(), op(NEXT, b()))));
  // The name s is found although it occurs only as the context of s.p.
  EXPECT_TRUE(ZelkNode_is_var_in_formula(op(AND, t.dot("s", "p"), b()), t.atom("s")));
}

TEST_F(ZelkNodeTest, SameArrayNameLeavesNoNodeBehind)
{
  node_ptr a1 = t.elem(t.dot("s", "a"), 1), a2 = t.elem(t.dot("s", "a"), 2), b1 = t.elem(t.dot("s", "b"), 1);
  EXPECT_TRUE(ZelkNode_same_array_name(t.env, a1, a2));
  EXPECT_FALSE(ZelkNode_same_array_name(t.env, a1, b1));
  // The private skeletons go back to the pool: repeating the test many
  // times does not grow it.
  const long pool = NodeMgr_get_pool_bytes(t.nodes());
  // The pool was measured after the two calls above, so whatever they may have added the first
  // time is already counted.
  for (int i = 0; i < 100000; ++i) ZelkNode_same_array_name(t.env, a1, b1);
  EXPECT_EQ(NodeMgr_get_pool_bytes(t.nodes()), pool);
}

TEST_F(ZelkNodeTest, IndexVariablesOfEnclosingIterativeNodes)
{
  node_ptr inner_body = op(EQUAL, t.elem(a(), 0), t.atom("j"));
  node_ptr inner = iter(ZELK_BIG_OR, inner_body, "j", 0, 2);
  node_ptr outer = iter(ZELK_BIG_AND, inner, "i", 0, 3);
  // The result holds the indexes of the iterative nodes around the given subexpression, here both.
  Set_t s = ZelkNode_get_it_index_vars_of_sub_expr(t.nodes(), outer, inner_body);
  EXPECT_EQ(texts(s), (std::vector<std::string>{"i", "j"}));
  Set_ReleaseSet(s);
  // The outer bounds mention i but lie outside the outer body, so no index variable encloses them.
  s = ZelkNode_get_it_index_vars_of_sub_expr(t.nodes(), outer, cdr(outer));
  EXPECT_TRUE(Set_IsEmpty(s));
  Set_ReleaseSet(s);
  s = ZelkNode_get_it_index_vars_from_formula(t.nodes(), outer);
  EXPECT_EQ(texts(s), (std::vector<std::string>{"i", "j"}));
  Set_ReleaseSet(s);
  EXPECT_STREQ(ZelkNode_get_iterative_node_type_name(outer), "big and");
}

TEST_F(ZelkNodeTest, ExpandsOverIterationBounds)
{
  node_ptr i = t.atom("i"), j = t.atom("j");
  // 0 < i <= 2 gives i = 1, 2; then 0 <= j < 2 gives j = 0, 1 for each,
  // the block of the last instance first.
  node_ptr bounds = t.list({op(CONS, op(LT, t.num(0), i), op(LE, i, t.num(2))),
                            op(CONS, op(LE, t.num(0), j), op(LT, j, t.num(2)))});
  Olist_ptr out = Olist_create();
  ZelkUtils_expand_iteration_bounds_expression(t.env, op(EQUAL, t.elem(a(), 0), op(PLUS, i, j)), bounds, out);
  // The block for i = 2 precedes the one for i = 1, while j ascends within each. Sums are left
  // unfolded, as in 2 + 0.
  EXPECT_EQ(texts(out), (std::vector<std::string>{"a[0] = 2 + 0", "a[0] = 2 + 1", "a[0] = 1 + 0", "a[0] = 1 + 1"}));
  // Emptied so that the next comparison sees only what the second call puts in.
  Olist_clean(out);
  // The bounds have four combinations, yet a formula without i or j must not be repeated four
  // times.
  ZelkUtils_expand_iteration_bounds_expression(t.env, b(), bounds, out);  // no index: kept once
  EXPECT_EQ(texts(out), (std::vector<std::string>{"b"}));
  Olist_destroy(out);
}

TEST_F(ZelkNodeTest, LongConjunctionsDoNotExhaustTheStack)
{
  node_ptr f = a();
  // Builds a tree nested 200000 levels to the left; a walk that recursed once per level would risk
  // running out of stack.
  for (int i = 0; i < 200000; ++i) f = op(AND, f, t.num(i));
  EXPECT_FALSE(ZelkNode_contains_node_type(f, NEXT));
  Olist_ptr l = ZelkNode_split_formula_conjucts(t.env, f);
  // One operand from each round plus the initial a.
  EXPECT_EQ(Olist_get_size(l), 200001);
  Olist_destroy(l);
}

// Long chains of one connective become balanced trees over the same
// operands in the same order; short chains and mixed connectives keep their
// shape.
TEST_F(ZelkNodeTest, LongChainsAreBalancedInOrder)
{
  const int n = 100000;
  node_ptr f = t.num(0);
  for (int i = 1; i < n; ++i) f = op(OR, f, t.num(i));
  // The chain sits below two unary operators, so balancing has to descend through them to reach
  // it.
  node_ptr g = ZelkNode_balance_long_chains(t.nodes(), op(OP_GLOBAL, op(NOT, f), nullptr), 256);
  ASSERT_EQ(node_get_type(g), OP_GLOBAL);
  ASSERT_EQ(node_get_type(car(g)), NOT);
  // Depth and operand order, without recursion.
  std::vector<std::pair<node_ptr, int>> stack{{car(car(g)), 0}};
  std::vector<int> leaves;
  int depth = 0;
  while (!stack.empty()) {
    auto [e, d] = stack.back();
    stack.pop_back();
    depth = std::max(depth, d);
    if (node_get_type(e) == OR) {
      // The right child is pushed first so that the left one is popped first, which collects the
      // leaves from left to right.
      stack.push_back({cdr(e), d + 1});
      stack.push_back({car(e), d + 1});
    } else {
      leaves.push_back(node_get_int(e));
    }
  }
  // A balanced tree over 100000 leaves needs 17 levels, since 2^16 = 65536 is too few and 2^17 =
  // 131072 is enough. The unbalanced chain has 99999.
  EXPECT_LE(depth, 17);
  // Fatal on a mismatch, because the loop below indexes leaves up to n - 1.
  ASSERT_EQ((int)leaves.size(), n);
  for (int i = 0; i < n; ++i) ASSERT_EQ(leaves[(size_t)i], i);
  // Short chains, and a long chain of conjunctions of two operands each
  // (no chain of one connective is long), are kept.
  node_ptr s = op(AND, op(AND, a(), b()), c());
  EXPECT_EQ(ZelkNode_balance_long_chains(t.nodes(), s, 256), s);
  node_ptr mixed = a();
  for (int i = 0; i < 1000; ++i) mixed = i % 2 == 0 ? op(AND, mixed, b()) : op(OR, mixed, c());
  EXPECT_EQ(ZelkNode_balance_long_chains(t.nodes(), mixed, 256), mixed);
}

// Appending a list: an empty first list gives the second one (it crashed),
// and an element equal to the last cell's shape is not rewritten.
TEST_F(ZelkNodeTest, MergeConsAppendsLists)
{
  node_ptr ab = op(CONS, a(), op(CONS, b(), nullptr));
  node_ptr cd = op(CONS, c(), op(CONS, d(), nullptr));
  EXPECT_EQ(ZelkNode_merge_cons(t.nodes(), nullptr, cd), cd);
  EXPECT_EQ(ZelkNode_merge_cons(t.nodes(), nullptr, nullptr), nullptr);
  EXPECT_EQ(ZelkNode_merge_cons(t.nodes(), ab, nullptr), ab);
  // The second list becomes the tail as it stands; only the cells of the first are built anew.
  EXPECT_EQ(ZelkNode_merge_cons(t.nodes(), ab, cd), op(CONS, a(), op(CONS, b(), cd)));
  node_ptr last = op(CONS, b(), nullptr);
  // The first element and the final cell are the same shared node, so appending by replacing that
  // node wherever it occurs would also alter the element.
  node_ptr nested = op(CONS, last, op(CONS, b(), nullptr));  // [[b], b]
  EXPECT_EQ(ZelkNode_merge_cons(t.nodes(), nested, cd), op(CONS, last, op(CONS, b(), cd)));
}

// Collections: outermost symbols with the symbols of their indexes, the
// encodings' variable collector, the symbols of iteration bounds; and the
// printed form of port types.
TEST_F(ZelkNodeTest, CollectionsAndPortTypes)
{
  node_ptr sp = t.dot("s", "p");
  node_ptr indexed = op(ARRAY, sp, op(PLUS, c(), t.num(1)));  // s.p[c + 1]
  Set_t syms = nullptr;
  ZelkNode_get_symbols_in_expr(op(AND, indexed, op(NOT, a())), &syms);
  std::vector<std::string> got = texts(syms);
  std::sort(got.begin(), got.end());
  // The indexed name counts as one symbol, without s and p apart, and the c inside its index is
  // collected as well.
  EXPECT_EQ(got, (std::vector<std::string>{"a", "c", "s.p[c + 1]"}));
  Set_ReleaseSet(syms);
  Set_t vars = nullptr;
  zelk_utils_get_vars_on_expr(t.env, op(AND, t.top("x"), op(OR, sp, t.num(3))), &vars);
  got = texts(vars);
  std::sort(got.begin(), got.end());
  // Unlike the symbol search above, this collector splits s.p into s and p; the number gives
  // nothing.
  EXPECT_EQ(got, (std::vector<std::string>{"p", "s", "x"}));
  Set_ReleaseSet(vars);
  node_ptr i = t.atom("i");
  node_ptr big = op(ZELK_BIG_OR, op(EQUAL, t.elem(a(), 0), i), op(CONS, op(LE, b(), i), op(LT, i, d())));
  Set_t bounds = ZelkNode_get_variables_in_bounds_of_quantified_formula(op(NOT, big));
  // Only the limits b and d are wanted: the index i and the a in the body are left out, and the
  // search passes through the negation.
  EXPECT_EQ(texts(bounds), (std::vector<std::string>{"b", "d"}));
  Set_ReleaseSet(bounds);
  auto printed = [&](node_ptr type) {
    char* text = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&text, &len);
    ZelkNode_print_type((MasterPrinter_ptr)TarvoEnv_get_value(t.env, ENV_WFF_PRINTER), f, type);
    // Closing the stream flushes it and makes text and its terminator final, so the string is read
    // only afterwards. The buffer is then freed by the caller.
    fclose(f);
    std::string out = text;
    free(text);
    return out;
  };
  EXPECT_EQ(printed(ZelkNode_noncontinuous(t.nodes(), t.boolean_type())), "boolean noncontinuous");
  EXPECT_EQ(printed(op(ARRAY_TYPE, t.range(0, 2), op(REAL, nullptr))), " array 0 .. 2 of real");
  EXPECT_EQ(printed(op(UNSIGNED_WORD, t.num(8))), "unsigned word[8]");
  EXPECT_EQ(printed(op(SIGNED_WORD, t.num(4))), "signed word[4]");
  EXPECT_EQ(printed(op(7001, nullptr)), "event");
  EXPECT_EQ(printed(op(INTEGER, nullptr)), "integer");
}

}  // namespace

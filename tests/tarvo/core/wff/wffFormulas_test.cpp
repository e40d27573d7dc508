// Formula constructors, temporal depth, negation normal form, the
// propositional test and the rewriter-factory list. Expected trees are built
// directly with the node manager, so equal results are equal pointers.
#include "tarvo/core/wff/wffFormulas.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/wff/WffRewriter.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/pkg_test_env.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/assoc.h"

namespace {

// Both trees are computed while the row table is being built, so any error text a call emits is
// already pending before check compares its first row.
struct Row {
  const char* what;
  node_ptr got;
  node_ptr want;
};

// Shared fixture: short builders for nodes plus ready-made operands. The member initialisers call
// N and var, which go through t, so t must stay declared ahead of them; C++ initialises members in
// declaration order.
class WffTest : public ::testing::Test {
 protected:
  node_ptr N(int type, node_ptr l = nullptr, node_ptr r = nullptr) { return t.find(type, l, r); }
  // An identifier is a DOT node with an empty left side around the atom. A bare atom is not a
  // formula here: the rejection tests use t.atom("raw") for exactly that.
  node_ptr var(const char* name) { return N(DOT, nullptr, t.atom(name)); }
  node_ptr nnf(node_ptr f) { return Wff2Nnf(t.env, f); }

  // Renders a node for failure messages. The printed buffer belongs to the caller, so it is copied
  // into the string before being freed.
  std::string str(node_ptr n)
  {
    if (n == nullptr) return "<none>";
    char* text = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(t.env, ENV_WFF_PRINTER), n);
    std::string res = text != nullptr ? text : "<unprintable>";
    free(text);
    return res;
  }

  void check(const std::vector<Row>& rows)
  {
    for (const Row& row : rows) {
      // The comparison is on pointers; str runs only when it fails, since gtest evaluates the
      // streamed operands for failures alone.
      EXPECT_EQ(row.got, row.want) << row.what << ": got " << str(row.got) << ", want " << str(row.want);
    }
  }

  // Runs body, which must end in an error; returns the error text.
  std::string error_of(const std::function<void()>& body)
  {
    // Drops text left by earlier calls, so the returned string holds only what body wrote.
    t.take_err();
    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void.
    EXPECT_TRUE(t.fails(body));
    return t.take_err();
  }

  PkgTestEnv t;
  NodeMgr_ptr nm = t.nodes();
  node_ptr a = var("a"), b = var("b"), c = var("c");
  node_ptr T = N(TRUEEXP), F = N(FALSEEXP);
  node_ptr na = N(NOT, a), nb = N(NOT, b), nc = N(NOT, c);
};

TEST_F(WffTest, ConstructorsAbsorbOnlyTrueAndFalse)
{
  // The rows marked kept pin down what the constructors leave alone: a & a stays a two-operand
  // AND, and !TRUE stays a NOT node, although the normal form further down turns !TRUE into FALSE.
  // X^n nests n OP_NEXT nodes and returns the operand itself for n = 0.
  check({
      {"truth", Wff_make_truth(nm), T},
      {"falsity", Wff_make_falsity(nm), F},
      {"F & a", Wff_make_and(nm, F, a), F},
      {"a & F", Wff_make_and(nm, a, F), F},
      {"T & a", Wff_make_and(nm, T, a), a},
      {"a & T", Wff_make_and(nm, a, T), a},
      {"a & a kept", Wff_make_and(nm, a, a), N(AND, a, a)},
      {"T | a", Wff_make_or(nm, T, a), T},
      {"a | T", Wff_make_or(nm, a, T), T},
      {"F | a", Wff_make_or(nm, F, a), a},
      {"a | F", Wff_make_or(nm, a, F), a},
      {"a | a kept", Wff_make_or(nm, a, a), N(OR, a, a)},
      {"!T kept", Wff_make_not(nm, T), N(NOT, T)},
      {"T -> a kept", Wff_make_implies(nm, T, a), N(IMPLIES, T, a)},
      {"iff", Wff_make_iff(nm, a, b), N(IFF, a, b)},
      {"next", Wff_make_next(nm, a), N(NEXT, a)},
      {"X^0", Wff_make_opnext_times(nm, a, 0), a},
      {"X^3", Wff_make_opnext_times(nm, a, 3), N(OP_NEXT, N(OP_NEXT, N(OP_NEXT, a)))},
      {"Y", Wff_make_opprec(nm, a), N(OP_PREC, a)},
      {"Z", Wff_make_opnotprecnot(nm, a), N(OP_NOTPRECNOT, a)},
      {"G", Wff_make_globally(nm, a), N(OP_GLOBAL, a)},
      {"F", Wff_make_eventually(nm, a), N(OP_FUTURE, a)},
      {"H", Wff_make_historically(nm, a), N(OP_HISTORICAL, a)},
      {"O", Wff_make_once(nm, a), N(OP_ONCE, a)},
      {"U", Wff_make_until(nm, a, b), N(UNTIL, a, b)},
      {"S", Wff_make_since(nm, a, b), N(SINCE, a, b)},
      {"V", Wff_make_releases(nm, a, b), N(RELEASES, a, b)},
      {"T", Wff_make_triggered(nm, a, b), N(TRIGGERED, a, b)},
  });
}

TEST_F(WffTest, NnfPushesNegationsToAtoms)
{
  // An equality counts as an atom for the normal form, so a negation stops above it and is not
  // pushed into its operands. The function call on the next line behaves the same way.
  node_ptr eq = N(EQUAL, a, t.num(3));
  node_ptr fun = N(NFUNCTION, t.atom("f"), N(CONS, a, nullptr));
  // A negation travels down and swaps each operator for its dual. For !(a & !b), AND becomes OR, a
  // becomes !a, and !b meets a second negation and becomes b, giving !a | b. X and next are their
  // own duals. Constants fold on the way: !(TRUE | a) becomes FALSE & !a, which is FALSE. IFF and
  // XNOR must yield the very same tree, and XOR the one that a negated IFF gives.
  check({
      {"!(a & !b)", nnf(N(NOT, N(AND, a, nb))), N(OR, na, b)},
      {"!!a", nnf(N(NOT, na)), a},
      {"!(a | b)", nnf(N(NOT, N(OR, a, b))), N(AND, na, nb)},
      {"!G a", nnf(N(NOT, N(OP_GLOBAL, a))), N(OP_FUTURE, na)},
      {"!F a", nnf(N(NOT, N(OP_FUTURE, a))), N(OP_GLOBAL, na)},
      {"!(a U b)", nnf(N(NOT, N(UNTIL, a, b))), N(RELEASES, na, nb)},
      {"!(a V b)", nnf(N(NOT, N(RELEASES, a, b))), N(UNTIL, na, nb)},
      {"!(a S b)", nnf(N(NOT, N(SINCE, a, b))), N(TRIGGERED, na, nb)},
      {"!(a T b)", nnf(N(NOT, N(TRIGGERED, a, b))), N(SINCE, na, nb)},
      {"!Y a", nnf(N(NOT, N(OP_PREC, a))), N(OP_NOTPRECNOT, na)},
      {"!Z a", nnf(N(NOT, N(OP_NOTPRECNOT, a))), N(OP_PREC, na)},
      {"!H a", nnf(N(NOT, N(OP_HISTORICAL, a))), N(OP_ONCE, na)},
      {"!O a", nnf(N(NOT, N(OP_ONCE, a))), N(OP_HISTORICAL, na)},
      {"!X a", nnf(N(NOT, N(OP_NEXT, a))), N(OP_NEXT, na)},
      {"!next(a)", nnf(N(NOT, N(NEXT, a))), N(NEXT, na)},
      {"G(a U !b)", nnf(N(OP_GLOBAL, N(UNTIL, a, nb))), N(OP_GLOBAL, N(UNTIL, a, nb))},
      {"!TRUE", nnf(N(NOT, T)), F},
      {"!FALSE", nnf(N(NOT, F)), T},
      {"!(TRUE | a)", nnf(N(NOT, N(OR, T, a))), F},
      {"!(FALSE | a)", nnf(N(NOT, N(OR, F, a))), na},
      {"a -> b", nnf(N(IMPLIES, a, b)), N(OR, na, b)},
      {"!(a -> b)", nnf(N(NOT, N(IMPLIES, a, b))), N(AND, a, nb)},
      {"a xor b", nnf(N(XOR, a, b)), N(OR, N(AND, a, nb), N(AND, na, b))},
      {"!(a xor b)", nnf(N(NOT, N(XOR, a, b))), N(AND, N(OR, a, nb), N(OR, na, b))},
      {"a <-> b", nnf(N(IFF, a, b)), N(AND, N(OR, na, b), N(OR, a, nb))},
      {"a xnor b", nnf(N(XNOR, a, b)), N(AND, N(OR, na, b), N(OR, a, nb))},
      {"!(a <-> b)", nnf(N(NOT, N(IFF, a, b))), N(OR, N(AND, a, nb), N(AND, na, b))},
      {"!(a = 3)", nnf(N(NOT, eq)), N(NOT, eq)},
      {"!f(a)", nnf(N(NOT, fun)), N(NOT, fun)},
      {"none", nnf(nullptr), nullptr},
  });
}

TEST_F(WffTest, NnfKeepsTheBoundOfBoundedUnaryOperators)
{
  // The bound sits in the right child, where binary operators keep their second operand. It has to
  // be carried over untouched: converting it as a formula would reach its numbers, which the
  // normal form rejects as unexpected leaves.
  node_ptr range = N(TWODOTS, t.num(1), t.num(4));
  check({
      {"!G[1,4] a", nnf(N(NOT, N(OP_GLOBAL, a, range))), N(OP_FUTURE, na, range)},
      {"O[1,4] !a", nnf(N(OP_ONCE, na, range)), N(OP_ONCE, na, range)},
  });
}

TEST_F(WffTest, NnfIsMemoisedPerPolarityInTheEnvironment)
{
  node_ptr f = N(NOT, N(AND, a, N(OP_GLOBAL, b)));
  node_ptr first = nnf(f);
  EXPECT_EQ(nnf(f), first);
  // Equal trees are equal pointers anyway, so the repeated call above would agree even without a
  // memo. Looking into the hash is what proves the result was stored.
  hash_ptr memo = TarvoEnv_get_handled_hash_ptr(t.env, ENV_WFF_NNF_HASH);
  // The key pairs the formula with a polarity, 1 for as written and 0 for negated. Both lookups
  // find the same tree, !a | F !b, because converting !(a & G b) positively is converting a & G b
  // negatively.
  EXPECT_EQ(find_assoc(memo, N(CONS, f, NODE_FROM_INT(1))), first);
  // The operand was converted negated: its key carries polarity 0.
  EXPECT_EQ(find_assoc(memo, N(CONS, N(AND, a, N(OP_GLOBAL, b)), NODE_FROM_INT(0))), first);
}

TEST_F(WffTest, NnfExpandsCases)
{
  ErrorMgr_ptr errors = ErrorMgr_of(t.env);
  // The last argument is the line number that the warnings below quote: 7, 8 and 9.
  node_ptr not_exhaustive = ErrorMgr_failure_make(errors, "case conditions are not exhaustive", 1, 7);
  node_ptr div_zero = ErrorMgr_failure_make(errors, "division by zero", 0, 8);
  node_ptr out_of_bounds = ErrorMgr_failure_make(errors, "array index out of bounds", 2, 9);
  // Both helpers build the same shape, a COLON pair of condition and value followed by the else
  // part, and differ only in the node type on top.
  auto ite = [&](node_ptr cond, node_ptr v, node_ptr e) { return N(IFTHENELSE, N(COLON, cond, v), e); };
  auto cs = [&](node_ptr cond, node_ptr v, node_ptr e) { return N(CASE, N(COLON, cond, v), e); };

  // Clears pending text so that the empty check after the table shows that ordinary conditionals
  // expand without a warning. A constant condition selects a side: with FALSE first, the result is
  // just the expansion of the remaining case, (a & c) | (!a & b).
  t.take_err();
  check({
      {"ite(a, b, c)", nnf(ite(a, b, c)), N(OR, N(AND, a, b), N(AND, na, c))},
      {"!ite(a, b, c)", nnf(N(NOT, ite(a, b, c))), N(AND, N(OR, na, nb), N(OR, a, nc))},
      {"case TRUE first", nnf(cs(T, b, c)), b},
      {"case FALSE first", nnf(cs(F, b, cs(a, c, b))), N(OR, N(AND, a, c), N(AND, na, b))},
  });
  EXPECT_EQ(t.take_err(), "");

  struct FailureRow {
    node_ptr failure;
    const char* warning;
  } failures[] = {
      {not_exhaustive,
       "Warning: at line 7 CASE expression might contain not exhaustive conditions.\n"
       "Use the BDD-based engine to check all CASEs as current version cannot check\n"
       "exhaustivity of boolean CASEs by using Bounded Model Checking.\n\n"},
      {div_zero, "Warning: at line 8 expression might contain a division by zero.\n\n"},
      {out_of_bounds, "Warning: at line 9 expression might result in array subscripting out of bounds.\n\n"},
  };
  // Reading the missing branch as TRUE makes the second half !a & TRUE, which folds to !a. Each
  // failure node gives a different formula, so no row can be answered from the memo of the
  // previous one.
  for (const FailureRow& row : failures) {
    // case a : b; esac -> (a & b) | !a, with the missing branch read as TRUE.
    EXPECT_EQ(nnf(cs(a, b, row.failure)), N(OR, N(AND, a, b), na));
    // take_err also empties the buffer, so each row is compared with its own complete warning and
    // nothing from the row before.
    EXPECT_EQ(t.take_err(), row.warning);
  }
  // A failing tail behind a FALSE condition is a case end like any other.
  EXPECT_EQ(nnf(cs(F, b, not_exhaustive)), T);
  EXPECT_NE(t.take_err().find("not exhaustive"), std::string::npos);

  // A failure of another kind is not tolerated as a case end: the conversion stops with an error
  // carrying the failure's own message.
  node_ptr other = ErrorMgr_failure_make(errors, "no value here", 3, 10);
  EXPECT_NE(error_of([&] { nnf(cs(c, b, other)); }).find("no value here"), std::string::npos);
}

TEST_F(WffTest, NnfRejectsNonFormulaNodes)
{
  // The number in a message is the node type of the offending node, so it changes if the symbol
  // codes are renumbered. In the first row the valid left operand does not hide the bad right one.
  struct {
    node_ptr f;
    const char* message;
  } rows[] = {
      {N(AND, a, t.atom("raw")), "w2w_wff_mk_nnf: unexpected leaf 166\n"},
      {N(NOT, t.num(1)), "w2w_wff_mk_nnf: unexpected leaf 167\n"},
      {N(EX, a), "w2w_wff_mk_nnf: unexpected TOKEN 176\n"},
      {N(MOD, a, b), "w2w_wff_mk_nnf: unexpected mod operator\n"},
      {N(BOUNDED_UNTIL, a, b), "w2w_wff_mk_nnf: unexpected TOKEN 185\n"},
  };
  for (const auto& row : rows) {
    std::string err = error_of([&] { nnf(row.f); });
    EXPECT_NE(err.find("*** internal error ***"), std::string::npos) << err;
    EXPECT_NE(err.find(row.message), std::string::npos) << err;
  }
  // Nothing half-done is remembered: a valid formula still converts.
  EXPECT_EQ(nnf(N(NOT, N(AND, a, b))), N(OR, na, nb));
}

TEST_F(WffTest, DepthCountsNestedTemporalOperators)
{
  // Each temporal operator adds one to the deepest of its operands, and the other operators add
  // nothing. For O a <-> (a S Y H b) the left side is 1 and the right side 1 + 1 + 1 = 3, so the
  // depth is 3. A bound such as [0,3] does not count, which leaves the last row at 1.
  struct {
    node_ptr f;
    int depth;
  } rows[] = {
      {N(AND, a, b), 0},
      {N(OR, T, N(EQUAL, a, t.num(2))), 0},
      {N(UNTIL, a, N(OP_GLOBAL, b)), 2},
      {N(NOT, N(OP_NEXT, N(OP_NEXT, a))), 2},
      {N(IFF, N(OP_ONCE, a), N(SINCE, a, N(OP_PREC, N(OP_HISTORICAL, b)))), 3},
      {N(RELEASES, N(TRIGGERED, a, b), N(OP_NOTPRECNOT, a)), 2},
      {N(OP_FUTURE, a, N(TWODOTS, t.num(0), t.num(3))), 1},
  };
  for (const auto& row : rows) EXPECT_EQ(Wff_get_depth(t.env, row.f), row.depth) << str(row.f);

  // Depth expects input already in normal form, so IMPLIES and XOR are refused, though the table
  // above shows IFF accepted. The AG row checks that an error deep inside a formula also surfaces.
  struct {
    node_ptr f;
    const char* message;
  } errors[] = {
      {N(IMPLIES, a, b), "implies should have been nnf-ef away!\n"},
      {N(AND, a, t.atom("raw")), "Unexpected leaf, node type 166\n"},
      {N(OP_GLOBAL, N(AG, a)), "Unexpected CTL operator, node type 181\n"},
      {N(XOR, a, b), "Unexpected node, node type 172\n"},
      {N(NEXT, a), "Unexpected node, node type 215\n"},
  };
  for (const auto& row : errors) {
    std::string err = error_of([&] { Wff_get_depth(t.env, row.f); });
    EXPECT_NE(err.find(row.message), std::string::npos) << err;
  }
}

// The two factories serve only as distinct addresses to register and look up; this test never
// calls them.
WffRewriterBase_ptr factory_one(TarvoEnv_ptr) { return nullptr; }
WffRewriterBase_ptr factory_two(TarvoEnv_ptr) { return nullptr; }

TEST_F(WffTest, RewriterFactoriesArePushedOnTheFrontAndRemovedAll)
{
  auto* list = (Slist_ptr)TarvoEnv_get_value(t.env, ENV_WFF_REWRITER_LIST);
  ASSERT_NE(list, nullptr);
  // The package starts with the core rewriter's own constructor registered.
  ASSERT_EQ(Slist_get_size(list), 1u);
  // The list stores constructors as untyped pointers, hence the casts in the comparisons.
  EXPECT_EQ(Slist_top(list), reinterpret_cast<void*>(WffRewriterCore_create));
  const unsigned base = Slist_get_size(list);
  WffPkg_register_rewriter(t.env, factory_one);
  WffPkg_register_rewriter(t.env, factory_two);
  WffPkg_register_rewriter(t.env, factory_one);
  EXPECT_EQ(Slist_top(list), reinterpret_cast<void*>(factory_one));
  EXPECT_EQ(Slist_get_size(list), base + 3);

  EXPECT_TRUE(WffPkg_unregister_rewriter(t.env, factory_one));
  // Removal takes out every occurrence, not just the front one. The list went from 1 to 4 entries
  // with factory_one in it twice, so 2 remain, with factory_two on top.
  EXPECT_EQ(Slist_get_size(list), base + 1);
  EXPECT_EQ(Slist_top(list), reinterpret_cast<void*>(factory_two));
  // Unregistering something absent returns false and leaves the list unchanged.
  EXPECT_FALSE(WffPkg_unregister_rewriter(t.env, factory_one));
  EXPECT_EQ(Slist_get_size(list), base + 1);
}

// Adds a symbol table, since deciding whether an expression is propositional needs the types of
// its identifiers. Only a, b and w are declared; c is not.
class WffPropositionalTest : public WffTest {
 protected:
  WffPropositionalTest()
  {
    st = SymbTable_create(t.env);
    SymbLayer_ptr layer = SymbTable_create_layer(st, "model", SYMB_LAYER_POS_DEFAULT);
    for (node_ptr v : {a, b}) {
      SymbLayer_declare_state_var(layer, v, SymbType_create(t.env, SYMB_TYPE_BOOLEAN, nullptr));
    }
    SymbLayer_declare_state_var(layer, w, SymbType_create(t.env, SYMB_TYPE_UNSIGNED_WORD, t.num(4)));
  }
  // The body runs before the base fixture's members are destroyed, so the symbol table goes while
  // its environment still exists.
  ~WffPropositionalTest() override { SymbTable_destroy(st); }

  SymbTable_ptr st = nullptr;
  // Initialised before the constructor body runs, which is why the body can already declare it.
  node_ptr w = var("w");
};

TEST_F(WffPropositionalTest, AcceptsBooleanExpressionsWithoutTemporalOperators)
{
  // One node is used in two rows with opposite answers, so the verdict must depend on next_allowed
  // and not on the formula alone.
  node_ptr with_next = N(AND, a, N(NEXT, b));
  // A word variable is refused although it is well typed, while comparing it gives a boolean and
  // is accepted. G a stays refused with next allowed, as the flag admits only next. An undeclared
  // name yields false, not an error that ends the run.
  struct {
    const char* what;
    node_ptr f;
    bool next_allowed;
    bool want;
  } rows[] = {
      {"a & !b", N(AND, a, nb), false, true},
      {"a & next(b), next refused", with_next, false, false},
      {"a & next(b), next allowed", with_next, true, true},
      {"w (a word)", w, false, false},
      {"w = 3", N(EQUAL, w, t.uw(3, 4)), false, true},
      {"G a", N(OP_GLOBAL, a), true, false},
      {"undeclared & a", N(AND, var("nobody"), a), false, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Wff_is_propositional(st, row.f, nullptr, row.next_allowed), row.want) << row.what;
    // A second question meets the type checker's memo and must agree.
    EXPECT_EQ(Wff_is_propositional(st, row.f, nullptr, row.next_allowed), row.want) << row.what;
  }
}

}  // namespace

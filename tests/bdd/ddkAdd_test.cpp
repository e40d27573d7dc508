// ADDs over expression leaves against brute force: every operator is
// evaluated on all assignments of a few variables, with integer leaves, the
// TRUE / FALSE leaves, a FAILURE leaf, a leaf operator that fails, and the
// type-error and fatal-error reports. Orders natural and reversed.
#include "ddkFixture.h"

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace ddktest;

namespace {

// An assignment is a bit mask in which bit i is the value of variable i, so there are 32 of them,
// and 5 (00101) sets variables 0 and 2.
constexpr int kNv = 5;
constexpr unsigned kAssign = 1u << kNv;

// Integer leaves -16 .. 47 are addresses in this array; one more object is
// the FAILURE expression.
int intStore[64];
int failureStore;
// The address alone carries the value; the ints stored there are not read. I(-16) is the first
// slot and I(47) the last, so v must stay in that range. Equal integers give equal pointers, which
// lets leaves be compared with ==.
DdkLeaf I(int v) { return &intStore[v + 16]; }
DdkLeaf failLeaf() { return &failureStore; }
bool isInt(DdkLeaf l) { return l >= (DdkLeaf)&intStore[0] && l < (DdkLeaf)&intStore[64]; }
int intOf(DdkLeaf l) { return (int)((int*)l - intStore) - 16; }

// The two error callbacks record here what they were given, and the tests read it afterwards.
// SetUp clears both, so nothing carries over from the test before.
DdkLeaf typeErrorLeaf = nullptr;
std::string fatalMessage;
void onTypeError(DdkManager*, FILE*, DdkLeaf leaf, void*) { typeErrorLeaf = leaf; }
void onFatal(DdkManager*, FILE*, const char* msg, void*) { fatalMessage = msg; }
int isFailure(DdkLeaf l, void*) { return l == failLeaf(); }

// Integer addition; failures propagate, sums above 40 fail (null).
DdkLeaf plusOp(DdkLeaf a, DdkLeaf b, void*) {
  // Must come before the isInt check: the failure leaf lies outside intStore and would otherwise
  // turn into null, which means a failed operation and not a FAILURE result.
  if (a == failLeaf() || b == failLeaf()) return failLeaf();
  if (!isInt(a) || !isInt(b)) return nullptr;
  int s = intOf(a) + intOf(b);
  return s > 40 ? nullptr : I(s);
}
// Returns one of its operands, so no new leaf appears. It does not check the kind of leaf, so both
// must be integers.
DdkLeaf maxOp(DdkLeaf a, DdkLeaf b, void*) { return intOf(a) > intOf(b) ? a : b; }
// Not commutative: apply must keep the operand order.
DdkLeaf minusOp(DdkLeaf a, DdkLeaf b, void*) { return I(intOf(a) - intOf(b)); }

using Table = std::vector<DdkLeaf>;  // one leaf per assignment of kNv variables

class AddTest : public DdkTest, public ::testing::WithParamInterface<bool> {
 protected:
  // The seed is fixed and gtest builds a new fixture object per test, so each test draws the same
  // numbers on every run, whichever tests ran before.
  std::mt19937 rng{99};
  FILE* errs = nullptr;

  void SetUp() override {
    bool reversed = GetParam();
    // The reversed order starts with no variables and inserts each new one at level 0, pushing the
    // earlier ones down: variable 4 ends on top and 0 at the bottom. The natural order gets its
    // variables here, and the loop below does nothing.
    dd = Ddk_Init(reversed ? 0 : kNv, 0, 256, 262144, 0, leafZero(), leafOne(), leafFalse(), leafTrue(), printLeaf,
                  nullptr, onTypeError, onFatal, nullptr);
    ASSERT_NE(dd, nullptr);
    for (int i = 0; reversed && i < kNv; i++) ASSERT_NE(Ddk_bddNewVarAtLevel(dd, 0), nullptr);
    Ddk_SetFailureTest(dd, isFailure);
    errs = tmpfile();
    Ddk_SetStderr(dd, errs);
    // Counted after the variables exist, so that nodes made by the setup belong to the baseline
    // and do not look like leaks.
    startLive = Ddk_ReadKeys(dd) - Ddk_ReadDead(dd);
    typeErrorLeaf = nullptr;
    fatalMessage.clear();
  }
  void TearDown() override {
    // The base class goes first, because the manager still has errs as its error stream until
    // then.
    DdkTest::TearDown();
    fclose(errs);
  }
  std::string errText() {
    // C requires a flush or a reposition between writing and reading the same stream. Reading
    // starts at the beginning, so the result holds everything written since SetUp, and an exact
    // match also shows that earlier calls in the test wrote nothing.
    fflush(errs);
    rewind(errs);
    std::string s;
    for (int c; (c = fgetc(errs)) != EOF;) s += (char)c;
    return s;
  }

  DdkNode* T() { return Ddk_ReadTrue(dd); }
  DdkNode* F() { return Ddk_ReadFalse(dd); }
  // The node comes back with a reference that the caller must drop; T() and F() above take none
  // and need no drop.
  DdkNode* leaf(DdkLeaf v) { return keep(Ddk_addConst(dd, v)); }
  DdkNode* avar(int i) { return keep(Ddk_addIthVar(dd, i)); }

  // Follows variable indices, not levels, so the same mask means the same assignment in both
  // orders. It handles plain ADD edges; BDDs in these tests go through evalBdd.
  static DdkLeaf eval(DdkNode* f, unsigned a) {
    while (!Ddk_IsConstant(f)) f = ((a >> f->index) & 1) ? f->thenp : f->elsep;
    return Ddk_V(f);
  }
  Table tableOf(DdkNode* f) {
    Table t(kAssign);
    for (unsigned a = 0; a < kAssign; a++) t[a] = eval(f, a);
    return t;
  }
  // Referenced ADD of a table, built with if-then-else on variables.
  DdkNode* build(const Table& t, int i = 0, unsigned base = 0) {
    // base holds the choices for variables 0 to i - 1, so at depth kNv it is the full row number.
    if (i == kNv) return leaf(t[base]);
    DdkNode* hi = build(t, i + 1, base | (1u << i));
    DdkNode* lo = build(t, i + 1, base);
    DdkNode* v = avar(i);
    // In the natural order v lies above everything in hi and lo; in the reversed order it lies
    // below, and if-then-else has to rebuild the diagram around it. r holds its own children, so
    // the three inputs can be dropped afterwards.
    DdkNode* r = keep(Ddk_addIte(dd, v, hi, lo));
    drop(v);
    drop(hi);
    drop(lo);
    return r;
  }
  // A random table over a few variables (others ignored) from a leaf pool.
  Table randomTable(const std::vector<DdkLeaf>& pool) {
    unsigned used = rng() % (1u << kNv);
    Table t(kAssign);
    // A row with an ignored variable set copies the row with that bit cleared. With used = 00101,
    // row 7 copies row 5. The source row has a smaller number, so it is already filled.
    for (unsigned a = 0; a < kAssign; a++) t[a] = (a & ~used) ? t[a & used] : pool[rng() % pool.size()];
    return t;
  }
  std::vector<DdkLeaf> ints() { return {I(0), I(1), I(2), I(5), I(7)}; }
  std::vector<DdkLeaf> bools() { return {leafTrue(), leafFalse()}; }
  std::vector<DdkLeaf> boolsFail() { return {leafTrue(), leafFalse(), failLeaf()}; }

  // Checks result handle r against expected table, then releases r.
  static std::string show(const Table& t) {
    std::string s;
    // One character per row keeps a mismatch readable. Integers print as '0' plus the value, so 12
    // shows as '<' and -1 as '/'.
    for (DdkLeaf l : t) s += l == leafTrue() ? 'T' : l == leafFalse() ? 'F' : l == failLeaf() ? 'X' : isInt(l) ? (char)('0' + intOf(l)) : '?';
    return s;
  }
  // Expects a result straight from an operation, not yet referenced, and adds the reference before
  // doing anything else. For a node the caller already holds, the count ends as it began.
  // ASSERT_NE leaves just this helper; the calling test goes on.
  void expectTable(DdkNode* r, const Table& want, const char* what) {
    ASSERT_NE(r, nullptr) << what;
    Ddk_Ref(r);
    EXPECT_EQ(show(tableOf(r)), show(want)) << what;
    EXPECT_EQ(Ddk_DebugCheck(dd), 0);
    drop(r);
  }
};

TEST_P(AddTest, BuiltAddsDenoteTheirTables) {
  for (int round = 0; round < 20; round++) {
    Table t = randomTable(ints());
    DdkNode* f = build(t);
    EXPECT_EQ(tableOf(f), t);
    DdkNode* again = build(t);
    EXPECT_EQ(again, f);  // canonical
    // again is the same node as f with a second reference, so it needs a drop of its own.
    drop(again);
    drop(f);
  }
}

TEST_P(AddTest, ApplyIsPointwiseAndKeepsOperandOrder) {
  for (int round = 0; round < 30; round++) {
    Table a = randomTable(ints()), b = randomTable(ints());
    DdkNode* f = build(a);
    DdkNode* g = build(b);
    Table sum(kAssign), diff(kAssign);
    for (unsigned x = 0; x < kAssign; x++) {
      sum[x] = plusOp(a[x], b[x], nullptr);
      // Swapped operands would show: 2 - 5 is -3, while 5 - 2 is 3. The sums stay at 14 or below,
      // far from the limit of plusOp.
      diff[x] = minusOp(a[x], b[x], nullptr);
    }
    expectTable(Ddk_addApply(dd, plusOp, f, g, nullptr), sum, "plus");
    expectTable(Ddk_addApply(dd, minusOp, f, g, nullptr), diff, "minus");
    drop(f);
    drop(g);
  }
}

TEST_P(AddTest, ApplyFailsWhenTheLeafOperatorFails) {
  Table a = randomTable(ints());
  // One row decides both outcomes: 38 + 10 = 48 is over 40 and makes the whole apply null, while
  // 38 + 1 = 39 still fits.
  a[3] = I(38);
  DdkNode* f = build(a);
  DdkNode* big = leaf(I(10));
  EXPECT_EQ(Ddk_addApply(dd, plusOp, f, big, nullptr), nullptr);
  DdkNode* small = leaf(I(1));
  DdkNode* ok = keep(Ddk_addApply(dd, plusOp, f, small, nullptr));
  drop(ok);
  drop(f);
  drop(big);
  drop(small);
}

// On TRUE / FALSE leaves the boolean operators are pointwise. (A FAILURE
// leaf met against an internal node absorbs it whole, so with failures they
// are not; those cases are in the leaf table below.)
DdkLeaf B(bool v) { return v ? leafTrue() : leafFalse(); }
DdkLeaf andRule(DdkLeaf a, DdkLeaf b) { return B(a == leafTrue() && b == leafTrue()); }
DdkLeaf orRule(DdkLeaf a, DdkLeaf b) { return B(a == leafTrue() || b == leafTrue()); }
// Inequality equals exclusive or just because the leaves are limited to TRUE and FALSE.
DdkLeaf xorRule(DdkLeaf a, DdkLeaf b) { return B(a != b); }

TEST_P(AddTest, BooleanOperatorsArePointwise) {
  for (int round = 0; round < 40; round++) {
    Table a = randomTable(bools()), b = randomTable(bools());
    DdkNode* f = build(a);
    DdkNode* g = build(b);
    Table wa(kAssign), wo(kAssign), wx(kAssign), wn(kAssign);
    for (unsigned x = 0; x < kAssign; x++) {
      wa[x] = andRule(a[x], b[x]);
      wo[x] = orRule(a[x], b[x]);
      wx[x] = xorRule(a[x], b[x]);
      wn[x] = xorRule(leafTrue(), a[x]);
    }
    expectTable(Ddk_addAnd(dd, f, g), wa, "and");
    expectTable(Ddk_addOr(dd, f, g), wo, "or");
    expectTable(Ddk_addXor(dd, f, g), wx, "xor");
    expectTable(Ddk_addNot(dd, f), wn, "not");
    // acc needs a reference apart from f's, since the call replaces the node behind the pointer
    // and f is dropped separately below.
    DdkNode* acc = keep(f);
    Ddk_addAccumulateAnd(dd, &acc, g);
    expectTable(acc, wa, "accumulate");
    drop(acc);
    drop(f);
    drop(g);
  }
  // Nothing resets the variable within this test, so one check at the end covers all rounds.
  EXPECT_EQ(typeErrorLeaf, nullptr);
}

TEST_P(AddTest, IteIfThenElseAndValue) {
  for (int round = 0; round < 30; round++) {
    Table c = randomTable(bools()), a = randomTable(ints()), b = randomTable(ints());
    DdkNode* fc = build(c);
    DdkNode* fa = build(a);
    DdkNode* fb = build(b);
    Table ite(kAssign), part(kAssign);
    for (unsigned x = 0; x < kAssign; x++) {
      ite[x] = c[x] == leafTrue() ? a[x] : b[x];
      // Where the condition is FALSE, if-then leaves a marker leaf. Else later fills exactly those
      // rows from its second operand, which is why the two steps together must give the same node
      // as a direct if-then-else.
      part[x] = c[x] == leafTrue() ? a[x] : DDK_ADD_UNDEFINED;
    }
    expectTable(Ddk_addIte(dd, fc, fa, fb), ite, "ite");
    DdkNode* it = keep(Ddk_addIfThen(dd, fc, fa));
    EXPECT_EQ(tableOf(it), part);
    DdkNode* el = keep(Ddk_addElse(dd, it, fb));
    DdkNode* direct = keep(Ddk_addIte(dd, fc, fa, fb));
    EXPECT_EQ(el, direct);
    DdkNode* both = keep(Ddk_addIfThenElse(dd, fc, fa, fb));
    EXPECT_EQ(both, direct);
    // Value under one assignment: IfThen(minterm, f).
    unsigned x = rng() % kAssign;
    DdkNode* m = leaf(leafTrue());
    // Multiplies five literals into a cube that is TRUE for x alone: for x = 6 (00110), variables
    // 1 and 2 enter plain and the others negated.
    for (int i = 0; i < kNv; i++) {
      DdkNode* v = avar(i);
      DdkNode* lit = keep(((x >> i) & 1) ? Ddk_addIte(dd, v, T(), F()) : Ddk_addNot(dd, v));
      DdkNode* nm = keep(Ddk_addAnd(dd, m, lit));
      drop(v);
      drop(lit);
      drop(m);
      m = nm;
    }
    DdkNode* sel = keep(Ddk_addIfThen(dd, m, fa));
    // sel has a[x] in row x and the undefined marker in the other 31 rows, and the call has to
    // return the defined one.
    EXPECT_EQ(Ddk_add_value(sel), a[x]);
    for (DdkNode* n : {sel, m, it, el, direct, both, fc, fa, fb}) drop(n);
  }
}

TEST_P(AddTest, LeafAndTypeErrorCases) {
  DdkNode* five = leaf(I(5));
  DdkNode* fail = leaf(failLeaf());
  DdkNode* x = avar(1);
  // Each case: the result (null: the operation fails) and the leaf given to
  // the type-error callback (null: none).
  auto run = [&](const char* name, auto op, DdkNode* want, DdkNode* blamed) {
    // Cleared before op runs, so a recorded leaf can come just from this call. That is why the
    // operation is passed as a lambda and not as a finished result.
    typeErrorLeaf = nullptr;
    DdkNode* r = op();
    // Every expected node is a constant or is held by the test, so comparing pointers is enough
    // and r needs no reference.
    EXPECT_EQ(r, want) << name;
    EXPECT_EQ(typeErrorLeaf, blamed == nullptr ? nullptr : Ddk_V(blamed)) << name;
  };
  run("and(5,F)", [&] { return Ddk_addAnd(dd, five, F()); }, F(), nullptr);
  run("or(fail,T)", [&] { return Ddk_addOr(dd, fail, T()); }, T(), nullptr);
  // TRUE is neutral and FALSE decides the result, so a 5 beside either raises no type error.
  // Against the internal node x neither shortcut applies, and 5 is blamed.
  run("and(5,T)", [&] { return Ddk_addAnd(dd, five, T()); }, five, nullptr);
  run("and(5,x)", [&] { return Ddk_addAnd(dd, five, x); }, nullptr, five);
  run("and(fail,5)", [&] { return Ddk_addAnd(dd, fail, five); }, fail, nullptr);
  run("and(5,fail)", [&] { return Ddk_addAnd(dd, five, fail); }, fail, nullptr);
  run("and(fail,x)", [&] { return Ddk_addAnd(dd, fail, x); }, fail, nullptr);
  run("or(x,fail)", [&] { return Ddk_addOr(dd, x, fail); }, fail, nullptr);
  run("xor(fail,x)", [&] { return Ddk_addXor(dd, fail, x); }, fail, nullptr);
  run("xor(T,T)", [&] { return Ddk_addXor(dd, T(), T()); }, F(), nullptr);
  // Equal operands give FALSE before their type matters, and FALSE is neutral in the next case.
  // TRUE would require negating 5, which is the type error after that.
  run("xor(5,5)", [&] { return Ddk_addXor(dd, five, five); }, F(), nullptr);
  run("xor(F,5)", [&] { return Ddk_addXor(dd, F(), five); }, five, nullptr);
  run("xor(T,5)", [&] { return Ddk_addXor(dd, T(), five); }, nullptr, five);
  run("not(T)", [&] { return Ddk_addNot(dd, T()); }, F(), nullptr);
  run("not(fail)", [&] { return Ddk_addNot(dd, fail); }, fail, nullptr);
  run("not(5)", [&] { return Ddk_addNot(dd, five); }, nullptr, five);
  run("ite(T,fail,5)", [&] { return Ddk_addIte(dd, T(), fail, five); }, fail, nullptr);
  run("ite(5,x,T)", [&] { return Ddk_addIte(dd, five, x, T()); }, nullptr, five);
  run("ite(x,x,x)", [&] { return Ddk_addIte(dd, x, x, x); }, x, nullptr);
  // Where x is TRUE the result is x, hence TRUE, and elsewhere it is the third operand, so the
  // whole collapses to one leaf.
  run("ite(x,x,T)", [&] { return Ddk_addIte(dd, x, x, T()); }, T(), nullptr);
  run("else(5,x)", [&] { return Ddk_addElse(dd, five, x); }, five, nullptr);
  run("ifthen(5,x)", [&] { return Ddk_addIfThen(dd, five, x); }, nullptr, five);
  DdkNode* undef = keep(Ddk_addIfThen(dd, F(), five));
  EXPECT_EQ(Ddk_V(undef), DDK_ADD_UNDEFINED);
  EXPECT_EQ(Ddk_add_value(undef), DDK_ADD_UNDEFINED);
  // Ite(f, g, f) with g not boolean is Ite(f, g, FALSE).
  DdkNode* r1 = keep(Ddk_addIte(dd, x, five, x));
  // In the rows where x is FALSE, the else operand x is itself FALSE, so both calls describe one
  // function and must share a node.
  DdkNode* r2 = keep(Ddk_addIte(dd, x, five, F()));
  EXPECT_EQ(r1, r2);
  // A failed operation leaves the error code; nothing leaks (fixture).
  EXPECT_EQ(Ddk_ReadErrorCode(dd), DDK_INVALID_ARG);
  // The code was set by the failing cases above and outlived the successful calls after them, so
  // it has to be cleared explicitly.
  Ddk_ClearErrorCode(dd);
  for (DdkNode* n : {r1, r2, five, fail, x, undef}) drop(n);
}

TEST_P(AddTest, AbstractFoldsCubeVariables) {
  for (int round = 0; round < 30; round++) {
    Table a = randomTable(ints());
    DdkNode* f = build(a);
    unsigned cubeVars = rng() % kAssign;
    DdkNode* cube = leaf(leafTrue());
    // Starts from the TRUE leaf and adds one variable at a time; with cubeVars = 0 the cube stays
    // TRUE and the table must come back unchanged.
    for (int i = kNv - 1; i >= 0; i--) {
      if (!((cubeVars >> i) & 1)) continue;
      DdkNode* v = avar(i);
      DdkNode* c = keep(Ddk_addIte(dd, v, cube, F()));  // TRUE above FALSE: positive cube
      drop(v);
      drop(cube);
      cube = c;
    }
    Table want = a;
    for (int i = 0; i < kNv; i++) {
      if (!((cubeVars >> i) & 1)) continue;
      Table next(kAssign);
      // Folds one variable away: for i = 1, row 5 becomes the larger of rows 7 and 5, and so does
      // row 7. Maximum gives the same result in any order of variables, so one table serves both
      // orders.
      for (unsigned x = 0; x < kAssign; x++)
        next[x] = maxOp(want[x | (1u << i)], want[x & ~(1u << i)], nullptr);
      want = next;
    }
    expectTable(Ddk_addAbstract(dd, maxOp, f, cube, nullptr), want, "abstract");
    drop(f);
    drop(cube);
  }
  // Not a positive cube: message, null, error code unchanged.
  DdkNode* v = avar(0);
  // TRUE where v is FALSE, so it is a cube with a negative literal, which abstraction must refuse.
  DdkNode* neg = keep(Ddk_addNot(dd, v));
  EXPECT_EQ(Ddk_addAbstract(dd, plusOp, v, neg, nullptr), nullptr);
  EXPECT_EQ(errText(), "Error: Can only abstract cubes");
  EXPECT_EQ(Ddk_ReadErrorCode(dd), DDK_NO_ERROR);
  // The FALSE leaf and the empty cube short-cut.
  EXPECT_EQ(Ddk_addAbstract(dd, plusOp, F(), v, nullptr), F());
  EXPECT_EQ(Ddk_addAbstract(dd, plusOp, neg, T(), nullptr), neg);
  drop(v);
  drop(neg);
}

TEST_P(AddTest, WalkReportsEachLeafOnce) {
  Table a = randomTable({I(1), I(2), I(3), failLeaf()});
  DdkNode* f = build(a);
  // A multiset keeps repeats: the set comparison below proves the right leaves were seen, and the
  // size comparison that none was reported twice.
  std::multiset<DdkLeaf> seen;
  Ddk_addWalkLeaves(
      dd, [](void* arg, DdkLeaf l) { ((std::multiset<DdkLeaf>*)arg)->insert(l); }, f, &seen);
  std::set<DdkLeaf> want(a.begin(), a.end());
  EXPECT_EQ(std::set<DdkLeaf>(seen.begin(), seen.end()), want);
  EXPECT_EQ(seen.size(), want.size());
  drop(f);
}

TEST_P(AddTest, CubeDiffAndComplement) {
  auto cubeOf = [&](unsigned vars) {
    DdkNode* c = leaf(leafTrue());
    for (int i = kNv - 1; i >= 0; i--) {
      if (!((vars >> i) & 1)) continue;
      DdkNode* v = avar(i);
      DdkNode* n = keep(Ddk_addIte(dd, v, c, F()));
      drop(v);
      drop(c);
      c = n;
    }
    return c;
  };
  for (unsigned a = 0; a < kAssign; a += 3) {
    for (unsigned b = 0; b < kAssign; b += 5) {
      DdkNode* ca = cubeOf(a);
      DdkNode* cb = cubeOf(b);
      // The difference keeps the variables of a that b lacks: for a = 6 and b = 5 that is 2,
      // variable 1 alone. For a = b = 15 nothing is left, and the result is the TRUE leaf.
      DdkNode* want = cubeOf(a & ~b);
      EXPECT_EQ(Ddk_addCubeDiff(dd, ca, cb), want) << a << " " << b;
      for (DdkNode* n : {ca, cb, want}) drop(n);
    }
  }
  DdkNode* c = cubeOf(5);
  // The FALSE leaf is not a cube. The fatal handler just stores the message and returns, so the
  // call can still give null.
  EXPECT_EQ(Ddk_addCubeDiff(dd, c, F()), nullptr);
  EXPECT_EQ(fatalMessage, "ddk_addCubeDiff: f == FALSE || g == FALSE");
  drop(c);
  Table t = randomTable(boolsFail());
  DdkNode* f = build(t);
  Table want(kAssign);
  // Unlike Ddk_addNot, which passes a FAILURE leaf through, this maps every leaf other than FALSE
  // to FALSE.
  for (unsigned x = 0; x < kAssign; x++) want[x] = t[x] == leafFalse() ? leafTrue() : leafFalse();
  expectTable(Ddk_addCmpl(dd, f), want, "cmpl");
  drop(f);
}

TEST_P(AddTest, ConversionsRoundTrip) {
  std::uniform_int_distribution<int> coin(0, 1);
  for (int round = 0; round < 30; round++) {
    Table t = randomTable(bools());
    DdkNode* f = build(t);
    DdkNode* b = keep(Ddk_addBddBooleanMap(dd, f));
    for (unsigned x = 0; x < kAssign; x++) EXPECT_EQ(evalBdd(dd, b, x), t[x] == leafTrue());
    // Converting back must find the very node f, which the test still holds, so the result needs
    // no reference.
    EXPECT_EQ(Ddk_BddToAdd(dd, b), f);
    DdkNode* nf = keep(Ddk_addNot(dd, f));
    EXPECT_EQ(Ddk_BddToAdd(dd, Ddk_Not(b)), nf);
    EXPECT_EQ(Ddk_addBddBooleanMap(dd, nf), Ddk_Not(b));
    drop(nf);
    Table z(kAssign);
    // The BDD passed below is complemented, so the TRUE rows of t become the zero leaf.
    for (unsigned x = 0; x < kAssign; x++) z[x] = t[x] == leafTrue() ? leafZero() : leafOne();
    expectTable(Ddk_BddTo01Add(dd, Ddk_Not(b)), z, "01");
    drop(b);
    drop(f);
  }
  EXPECT_EQ(Ddk_addBddBooleanMap(dd, T()), T());
  // A BDD has no FALSE leaf of its own: it is the complement of TRUE. The ADD side has a separate
  // FALSE leaf, and the next line converts back to it.
  EXPECT_EQ(Ddk_addBddBooleanMap(dd, F()), Ddk_Not(T()));
  EXPECT_EQ(Ddk_BddToAdd(dd, Ddk_Not(T())), F());
  Table withFail = randomTable(bools());
  // A single row with another leaf is enough to make the whole conversion fail.
  withFail[7] = failLeaf();
  DdkNode* f = build(withFail);
  EXPECT_EQ(Ddk_addBddBooleanMap(dd, f), nullptr);
  EXPECT_EQ(errText(), "Error: Can only convert Add with FALSE or TRUE leaves to Bdd.");
  drop(f);
}

TEST_P(AddTest, PermuteSwapComposeRestrict) {
  for (int round = 0; round < 25; round++) {
    Table a = randomTable(ints());
    DdkNode* f = build(a);
    // Permutation: variable i replaced by perm[i].
    int perm[kNv] = {0, 1, 2, 3, 4};
    std::shuffle(perm, perm + kNv, rng);
    Table want(kAssign);
    for (unsigned x = 0; x < kAssign; x++) {
      // y is the assignment f sees after renaming: its variable i reads bit perm[i] of x. With
      // perm = {1, 0, 2, 3, 4}, x = 1 gives y = 2.
      unsigned y = 0;
      for (int i = 0; i < kNv; i++)
        if ((x >> perm[i]) & 1) y |= 1u << i;
      want[x] = a[y];
    }
    expectTable(Ddk_addPermute(dd, f, perm), want, "permute");
    // Swap variables 0 <-> 3 and 1 <-> 4.
    DdkNode* xs[2] = {avar(0), avar(1)};
    DdkNode* ys[2] = {avar(3), avar(4)};
    for (unsigned x = 0; x < kAssign; x++) {
      unsigned y = x & 4;
      // Bits 0 and 3 trade places, as do 1 and 4, and the mask 4 keeps variable 2. For x = 5, y is
      // 12.
      y |= ((x >> 0) & 1) << 3 | ((x >> 3) & 1) << 0 | ((x >> 1) & 1) << 4 | ((x >> 4) & 1) << 1;
      want[x] = a[y];
    }
    expectTable(Ddk_addSwapVariables(dd, f, xs, ys, 2), want, "swap");
    for (DdkNode* n : {xs[0], xs[1], ys[0], ys[1]}) drop(n);
    // Compose variable v with a boolean ADD g.
    int v = (int)(rng() % kNv);
    Table gt = randomTable(bools());
    DdkNode* g = build(gt);
    // Bit v of the row is replaced by the value of g in that same row: with v = 2, x = 1 and g
    // TRUE there, the result is a[5]. g may itself depend on v, so it is read before the bit
    // changes.
    for (unsigned x = 0; x < kAssign; x++)
      want[x] = a[gt[x] == leafTrue() ? (x | (1u << v)) : (x & ~(1u << v))];
    expectTable(Ddk_addCompose(dd, f, g, v), want, "compose");
    // Valid indices run from 0 to size - 1; one below and one past the end must both give null.
    EXPECT_EQ(Ddk_addCompose(dd, f, g, -1), nullptr);
    EXPECT_EQ(Ddk_addCompose(dd, f, g, Ddk_ReadSize(dd)), nullptr);
    // Restrict by the care set g: agrees on g, never larger.
    DdkNode* r = keep(Ddk_addRestrict(dd, f, g));
    for (unsigned x = 0; x < kAssign; x++) {
      // Rows outside the care set may hold anything, so they are not compared.
      EXPECT_TRUE(gt[x] != leafTrue() || eval(r, x) == a[x]) << x;
    }
    EXPECT_LE(Ddk_DagSize(r), Ddk_DagSize(f));
    // Stricter than the line above: a different diagram of the same size is refused too, so a
    // restriction that saves nothing must hand back f.
    EXPECT_TRUE(r == f || Ddk_DagSize(r) < Ddk_DagSize(f));
    drop(r);
    drop(g);
    drop(f);
  }
}

TEST_P(AddTest, TwoLiteralClauses) {
  // (x0 | x1) & x2 & (!x3 | x0): the unit x2 and the pairs x0|x1, x0|~x3;
  // pairs holding x2 are left out as implied by the unit.
  DdkNode* x0 = var(0);
  DdkNode* a = keep(Ddk_bddOr(dd, x0, var(1)));
  DdkNode* b = keep(Ddk_bddAnd(dd, a, var(2)));
  DdkNode* c = keep(Ddk_bddOr(dd, Ddk_Not(var(3)), x0));
  DdkNode* f = keep(Ddk_bddAnd(dd, b, c));
  FILE* out = tmpfile();
  ASSERT_EQ(Ddk_PrintTwoLiteralClauses(dd, f, nullptr, out), 1);
  rewind(out);
  std::set<std::string> lines;
  char buf[64];
  while (fgets(buf, sizeof buf, out)) lines.insert(buf);
  fclose(out);
  // A set makes the order of the printed lines irrelevant. With no names given, variables appear
  // by index, and ~ marks a negated one.
  EXPECT_EQ(lines, (std::set<std::string>{"2\n", "0 | 1\n", "0 | ~3\n"}));
  for (DdkNode* n : {a, b, c, f}) drop(n);
}

// Automatic reordering in the middle of recursive ADD operations restarts
// them; results stay exact.
TEST_P(AddTest, OperatorsSurviveAutomaticReordering) {
  Ddk_AutodynEnable(dd, 4);
  // Output of the reordering goes to the temporary file and stays out of the test log.
  Ddk_SetStdout(dd, errs);
  for (int round = 0; round < 40; round++) {
    // Rearmed each round a few keys above the current count, so that the threshold is crossed
    // while the round's own operations are creating nodes.
    Ddk_SetNextReordering(dd, Ddk_ReadKeys(dd) + 3);
    Table a = randomTable(ints()), b = randomTable(ints()), c = randomTable(bools());
    DdkNode* fa = build(a);
    DdkNode* fb = build(b);
    DdkNode* fc = build(c);
    Table sum(kAssign), ite(kAssign);
    for (unsigned x = 0; x < kAssign; x++) {
      sum[x] = plusOp(a[x], b[x], nullptr);
      ite[x] = c[x] == leafTrue() ? a[x] : b[x];
    }
    expectTable(Ddk_addApply(dd, plusOp, fa, fb, nullptr), sum, "plus");
    expectTable(Ddk_addIte(dd, fc, fa, fb), ite, "ite");
    DdkNode* bc = keep(Ddk_addBddBooleanMap(dd, fc));
    // fc keeps its address across reordering as long as it is held, so pointer comparison still
    // works here.
    EXPECT_EQ(Ddk_BddToAdd(dd, bc), fc);
    for (DdkNode* n : {bc, fa, fb, fc}) drop(n);
  }
  // Without at least one reordering, the rounds above would have passed without testing a restart.
  EXPECT_GT(Ddk_ReadReorderings(dd), 0u);
}

// Runs each test twice: false selects the natural order in SetUp, true the reversed one.
INSTANTIATE_TEST_SUITE_P(Orders, AddTest, ::testing::Bool());

}  // namespace

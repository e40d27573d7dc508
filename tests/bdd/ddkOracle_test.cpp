// Brute-force checks of the BDD operators against truth tables on random
// formulas over up to 12 variables, and canonicity: a function built two
// different ways is the same handle.
#include "ddkFixture.h"

#include <random>
#include <vector>

using namespace ddktest;

namespace {

// The expected table travels with the handle: each operator is applied to both sides and the two
// are compared later. Whoever receives an Fn owns one reference to f and has to drop it.
struct Fn {
  DdkNode* f;  // referenced
  TT t;
};

class OracleTest : public DdkTest {
 protected:
  // The fixed seed makes every run draw the same formulas, and each test starts over from it
  // because gtest builds a new fixture per test. An added or removed pick shifts all later draws
  // of that test.
  std::mt19937 rng{12345};

  int pick(int n) { return (int)(rng() % (unsigned)n); }

  // A random formula over the first nvars variables, with its truth table.
  Fn randomFormula(int depth, int nvars) {
    // Besides the depth limit, one call in five stops early at a literal, so the formulas are
    // uneven in shape.
    if (depth == 0 || pick(5) == 0) {
      int i = pick(nvars);
      DdkNode* v = var(i);
      bool neg = pick(2);
      return {keep(Ddk_NotCond(v, neg)), neg ? ~varTT(i) : varTT(i)};
    }
    // The operands are drawn in separate statements because the order of the draws decides the
    // formula; as arguments of one call their evaluation order would be unspecified.
    Fn a = randomFormula(depth - 1, nvars);
    Fn b = randomFormula(depth - 1, nvars);
    Fn r;
    switch (pick(4)) {
      case 0: r = {keep(Ddk_bddAnd(dd, a.f, b.f)), a.t & b.t}; break;
      case 1: r = {keep(Ddk_bddOr(dd, a.f, b.f)), a.t | b.t}; break;
      case 2: r = {keep(Ddk_bddXor(dd, a.f, b.f)), a.t ^ b.t}; break;
      default: {
        Fn c = randomFormula(depth - 1, nvars);
        r = {keep(Ddk_bddIte(dd, a.f, b.f, c.f)), (a.t & b.t) | (~a.t & c.t)};
        drop(c.f);
      }
    }
    // Operands are released only after the result holds its own reference, since the result may
    // share their nodes.
    drop(a.f);
    drop(b.f);
    return r;
  }

  // Canonical BDD built directly from a truth table by Shannon expansion.
  DdkNode* fromTT(const TT& t, int level, unsigned base) {
    // base collects the variables chosen as 1 on the way down, so at level -1 it is a complete
    // table index. From level 1 with base 0, taking hi and then lo ends at t[2].
    if (level < 0) return keep(t[base] ? one() : zero());
    DdkNode* hi = fromTT(t, level - 1, base | (1u << level));
    DdkNode* lo = fromTT(t, level - 1, base);
    // When both halves are equal the if-then-else is just that half, so variables the function
    // ignores add no node.
    DdkNode* r = keep(Ddk_bddIte(dd, var(level), hi, lo));
    drop(hi);
    drop(lo);
    return r;
  }

  DdkNode* cubeOf(const std::vector<int>& vars) {
    std::vector<int> v = vars;
    return keep(Ddk_IndicesToCube(dd, v.data(), (int)v.size()));
  }
};

TEST_F(OracleTest, BinaryOperatorsMatchTruthTables) {
  for (int round = 0; round < 40; round++) {
    int nvars = 1 + pick(kMaxVars);
    Fn a = randomFormula(5, nvars);
    Fn b = randomFormula(5, nvars);
    Fn c = randomFormula(4, nvars);
    ASSERT_EQ(bddTT(dd, a.f), a.t);
    struct Case {
      const char* name;
      DdkNode* r;
      TT want;
    } cases[] = {
        // Each result is referenced at once: an unreferenced node does not
        // survive the next operation's collection.
        {"and", keep(Ddk_bddAnd(dd, a.f, b.f)), a.t & b.t},
        {"or", keep(Ddk_bddOr(dd, a.f, b.f)), a.t | b.t},
        {"nand", keep(Ddk_bddNand(dd, a.f, b.f)), ~(a.t & b.t)},
        {"nor", keep(Ddk_bddNor(dd, a.f, b.f)), ~(a.t | b.t)},
        {"xor", keep(Ddk_bddXor(dd, a.f, b.f)), a.t ^ b.t},
        {"xnor", keep(Ddk_bddXnor(dd, a.f, b.f)), ~(a.t ^ b.t)},
        {"ite", keep(Ddk_bddIte(dd, a.f, b.f, c.f)), (a.t & b.t) | (~a.t & c.t)},
        {"ite-neg", keep(Ddk_bddIte(dd, Ddk_Not(a.f), c.f, Ddk_Not(b.f))), (~a.t & c.t) | (a.t & ~b.t)},
    };
    for (auto& cs : cases) {
      EXPECT_EQ(bddTT(dd, cs.r), cs.want) << cs.name << " round " << round;
      drop(cs.r);
    }
    // Implication fails exactly when some assignment makes a true and b false.
    EXPECT_EQ(Ddk_bddLeq(dd, a.f, b.f), (a.t & ~b.t).none());
    DdkNode* ab = keep(Ddk_bddAnd(dd, a.f, b.f));
    EXPECT_TRUE(Ddk_bddLeq(dd, ab, a.f));
    drop(ab);
    drop(a.f);
    drop(b.f);
    drop(c.f);
  }
}

TEST_F(OracleTest, CanonicalHandles) {
  for (int round = 0; round < 25; round++) {
    int nvars = 1 + pick(kMaxVars);
    Fn a = randomFormula(6, nvars);
    // The expansion covers all kMaxVars levels even if the formula used fewer; the unused ones
    // vanish, so the handle can still equal a.f.
    DdkNode* direct = fromTT(a.t, kMaxVars - 1, 0);
    EXPECT_EQ(direct, a.f) << "round " << round;
    drop(direct);
    Fn b = randomFormula(4, nvars);
    // De Morgan and if-then-else forms of one conjunction meet in one handle.
    DdkNode* x = keep(Ddk_bddAnd(dd, a.f, b.f));
    DdkNode* y = keep(Ddk_bddNor(dd, Ddk_Not(a.f), Ddk_Not(b.f)));
    DdkNode* z = keep(Ddk_bddIte(dd, b.f, a.f, zero()));
    EXPECT_EQ(x, y);
    EXPECT_EQ(x, z);
    DdkNode* w = keep(Ddk_bddXnor(dd, a.f, b.f));
    DdkNode* v = keep(Ddk_bddXor(dd, Ddk_Not(a.f), b.f));
    EXPECT_EQ(w, v);
    // Equal handles are listed repeatedly on purpose: x, y and z each took a reference, so each
    // needs its own drop.
    for (DdkNode* n : {x, y, z, w, v, a.f, b.f}) drop(n);
  }
}

TEST_F(OracleTest, QuantificationMatchesTruthTables) {
  for (int round = 0; round < 30; round++) {
    int nvars = 1 + pick(kMaxVars);
    Fn a = randomFormula(5, nvars);
    Fn b = randomFormula(5, nvars);
    std::vector<int> qs;
    // The conjunction is formed before quantifying, because the two do not commute: for a = x and
    // b = not x, quantifying x from the conjunction gives false, while quantifying each operand
    // first gives true. If no variable is picked below, both tables stay unchanged.
    TT ex = a.t, exAnd = a.t & b.t;
    for (int i = 0; i < nvars; i++) {
      if (pick(3) == 0) {
        qs.push_back(i);
        ex = existTT(ex, i);
        exAnd = existTT(exAnd, i);
      }
    }
    // Universal quantification is computed as the complement of the existential one over the
    // complement. For a = x0, quantifying x0 out of its complement gives true, and the final
    // complement gives false.
    TT forall = ~a.t;
    for (int i : qs) forall = existTT(forall, i);
    forall = ~forall;
    DdkNode* cube = cubeOf(qs);
    DdkNode* e = keep(Ddk_bddExistAbstract(dd, a.f, cube));
    EXPECT_EQ(bddTT(dd, e), ex);
    DdkNode* u = keep(Ddk_bddUnivAbstract(dd, a.f, cube));
    EXPECT_EQ(bddTT(dd, u), forall);
    DdkNode* ra = keep(Ddk_bddAndAbstract(dd, a.f, b.f, cube));
    EXPECT_EQ(bddTT(dd, ra), exAnd);
    int x = pick(nvars);
    DdkNode* bd = keep(Ddk_bddBooleanDiff(dd, a.f, x));
    TT diff;
    // Assignment s is set when flipping x changes a, so both partners get the same bit. With x =
    // 1, s = 0 and s = 2 both compare t[2] with t[0].
    for (unsigned s = 0; s < (1u << kMaxVars); s++)
      if (a.t[s | (1u << x)] != a.t[s & ~(1u << x)]) diff.set(s);
    EXPECT_EQ(bddTT(dd, bd), diff);
    // One assignment where raising x turns the function from false to true refutes this; a
    // function that ignores x counts as decreasing.
    bool decreasing = true;
    for (unsigned s = 0; s < (1u << kMaxVars); s++)
      if (a.t[s | (1u << x)] && !a.t[s & ~(1u << x)]) decreasing = false;
    EXPECT_EQ(Ddk_Decreasing(dd, a.f, x), decreasing ? one() : zero());
    for (DdkNode* n : {e, u, ra, bd, cube, a.f, b.f}) drop(n);
  }
}

TEST_F(OracleTest, CountingSupportAndCubesMatchTruthTables) {
  for (int round = 0; round < 30; round++) {
    int nvars = 1 + pick(kMaxVars);
    Fn a = randomFormula(5, nvars);
    // Counting over kMaxVars matches the full table, where each unused variable doubles the count.
    EXPECT_EQ(Ddk_CountMinterm(dd, a.f, kMaxVars), (double)a.t.count());
    EXPECT_EQ(Ddk_DagSize(a.f), Ddk_DagSize(Ddk_Not(a.f)));

    // A function depends on a variable exactly when quantifying it out changes the table.
    std::vector<int> dep;
    for (int i = 0; i < kMaxVars; i++)
      if (existTT(a.t, i) != a.t) dep.push_back(i);
    DdkNode* sup = keep(Ddk_Support(dd, a.f));
    DdkNode* want = cubeOf(dep);
    EXPECT_EQ(sup, want);
    drop(sup);
    drop(want);

    // Cube enumeration: disjoint cubes whose union is the function.
    TT covered;
    double total = 0;
    int* cube;
    DdkLeaf value;
    DdkGen* gen = Ddk_FirstCube(dd, a.f, &cube, &value);
    ASSERT_NE(gen, nullptr);
    for (; !Ddk_IsGenEmpty(gen); Ddk_NextCube(gen, &cube, &value)) {
      EXPECT_EQ(value, leafTrue());
      TT c = ~TT();
      int free = 0;
      for (int i = 0; i < kMaxVars; i++) {
        if (cube[i] == 1) c &= varTT(i);
        else if (cube[i] == 0) c &= ~varTT(i);
        else free++;
      }
      // This has to run before c is merged into covered, or every nonempty cube would overlap
      // itself.
      EXPECT_TRUE((c & covered).none());
      covered |= c;
      // Each variable absent from the cube doubles its assignments: 3 free ones give 8.
      total += (double)(1 << free);
    }
    Ddk_GenFree(gen);
    EXPECT_EQ(covered, a.t);
    EXPECT_EQ(total, (double)a.t.count());

    if (a.t.any()) {
      std::vector<DdkNode*> vars;
      for (int i = 0; i < kMaxVars; i++) vars.push_back(var(i));
      for (int random = 0; random < 2; random++) {
        DdkNode* m = random ? Ddk_bddPickOneMinterm(dd, a.f, vars.data(), kMaxVars)
                            : Ddk_bddPickOneMintermNR(dd, a.f, vars.data(), kMaxVars);
        ASSERT_NE(m, nullptr);
        Ddk_Ref(m);
        TT mt = bddTT(dd, m);
        // One assignment remains because all kMaxVars variables are passed, including those a
        // ignores.
        EXPECT_EQ(mt.count(), 1u);
        EXPECT_TRUE((mt & ~a.t).none());
        drop(m);
      }
      int length = -1;
      DdkNode* lc = keep(Ddk_LargestCube(dd, a.f, &length));
      EXPECT_TRUE(Ddk_bddLeq(dd, lc, a.f));
      // A cube has one node per literal plus the constant, so 3 literals give size 4 and length 3.
      EXPECT_EQ(length, Ddk_DagSize(lc) - 1);
      DdkNode* prime = keep(Ddk_bddMakePrime(dd, lc, a.f));
      EXPECT_TRUE(Ddk_bddLeq(dd, prime, a.f));
      EXPECT_TRUE(Ddk_bddLeq(dd, lc, prime));
      // Prime: dropping any literal leaves the function.
      DdkNode* ps = keep(Ddk_Support(dd, prime));
      // The support is a cube of positive literals, so each then-child leads to the next variable
      // until the constant.
      for (DdkNode* s = ps; !Ddk_IsConstant(s); s = Ddk_T(s)) {
        // Quantifying a variable out of a cube removes its literal.
        DdkNode* wider = keep(Ddk_bddExistAbstract(dd, prime, Ddk_ReadVars(dd, (int)s->index)));
        EXPECT_FALSE(Ddk_bddLeq(dd, wider, a.f));
        drop(wider);
      }
      for (DdkNode* n : {ps, prime, lc}) drop(n);
    }
    drop(a.f);
  }
}

TEST_F(OracleTest, PickAllTermsEnumeratesEveryMinterm) {
  for (int round = 0; round < 10; round++) {
    Fn a = randomFormula(4, 6);
    std::vector<DdkNode*> vars;
    for (int i = 0; i < 6; i++) vars.push_back(var(i));
    std::vector<DdkNode*> out(64, nullptr);
    // Restrict to the first six variables: the formula only uses them.
    ASSERT_EQ(Ddk_PickAllTerms(dd, a.f, vars.data(), 6, out.data()), 0);
    // Each six-variable term appears once per setting of the other variables; with kMaxVars 12, a
    // count of 640 means 10 terms.
    size_t n = a.t.count() >> (kMaxVars - 6);
    TT seen;
    for (size_t i = 0; i < n; i++) {
      TT m = bddTT(dd, out[i]);
      EXPECT_EQ(m.count(), 1u << (kMaxVars - 6));
      EXPECT_TRUE((m & seen).none());
      seen |= m;
      // No keep precedes this drop: it releases the reference the entry came back with.
      drop(out[i]);
    }
    EXPECT_EQ(seen, a.t);
    drop(a.f);
  }
}

}  // namespace

// Edge cases of the operators, counting, supports, generators and picks on
// small hand-made functions.
#include "ddkFixture.h"

#include <string>
#include <vector>

using namespace ddktest;

namespace {

// Gives the first three variables short names. The tests compare results by pointer, which works
// because equal functions share one canonical node and negation is a bit in the pointer. Each node
// a test takes with keep is dropped before that test ends.
class DdkOps : public DdkTest {
 protected:
  DdkNode* x() { return var(0); }
  DdkNode* y() { return var(1); }
  DdkNode* z() { return var(2); }
};

TEST_F(DdkOps, IteTerminalRules) {
  DdkNode* g = keep(Ddk_bddAnd(dd, y(), z()));
  DdkNode* f = keep(Ddk_bddOr(dd, x(), z()));
  EXPECT_EQ(Ddk_bddIte(dd, f, one(), zero()), f);
  EXPECT_EQ(Ddk_bddIte(dd, f, zero(), one()), Ddk_Not(f));
  EXPECT_EQ(Ddk_bddIte(dd, f, g, g), g);
  DdkNode* viaXor = keep(Ddk_bddXnor(dd, f, g));
  // ITE(f, g, !g) equals g where f holds and !g elsewhere, which is f XNOR g, so it must return
  // the very same pointer.
  EXPECT_EQ(Ddk_bddIte(dd, f, g, Ddk_Not(g)), viaXor);
  // A single variable above both branches makes the node directly, without
  // touching the computed table.
  DdkNode* h = keep(Ddk_bddXor(dd, y(), z()));
  // The counters are read only after g and h exist, so the work of building the operands does not
  // count against the ITE below.
  double inserts = dd->cacheinserts, misses = dd->cacheMisses, hits = dd->cacheHits;
  DdkNode* n = keep(Ddk_bddIte(dd, x(), g, h));
  EXPECT_EQ(Ddk_Regular(n)->index, 0u);
  EXPECT_EQ(dd->cacheinserts, inserts);
  EXPECT_EQ(dd->cacheMisses + dd->cacheHits, misses + hits);
  for (DdkNode* d : {g, f, viaXor, h, n}) drop(d);
}

TEST_F(DdkOps, BooleanShortCutsAvoidTheTable) {
  DdkNode* f = keep(Ddk_bddAnd(dd, x(), y()));
  // Taken after f is built. Checks up to the next read of the counters must be settled from
  // constants and pointer equality alone; the Leq and Intersect checks come later and are not held
  // to that.
  double lookups = dd->cacheMisses + dd->cacheHits;
  EXPECT_EQ(Ddk_bddAnd(dd, f, Ddk_Not(f)), zero());
  EXPECT_EQ(Ddk_bddXor(dd, f, f), zero());
  EXPECT_EQ(Ddk_bddXor(dd, f, Ddk_Not(f)), one());
  EXPECT_EQ(Ddk_bddOr(dd, f, zero()), f);
  EXPECT_EQ(Ddk_bddNand(dd, one(), one()), zero());
  EXPECT_EQ(Ddk_bddNor(dd, zero(), zero()), one());
  EXPECT_EQ(Ddk_bddXnor(dd, f, f), one());
  EXPECT_EQ(dd->cacheMisses + dd->cacheHits, lookups);
  EXPECT_TRUE(Ddk_bddLeq(dd, f, one()));
  EXPECT_FALSE(Ddk_bddLeq(dd, one(), f));
  EXPECT_TRUE(Ddk_bddLeq(dd, zero(), zero()));
  EXPECT_FALSE(Ddk_bddLeq(dd, f, zero()));
  // At x = y = 1 the left side is 1 and !y is 0, so the implication fails.
  EXPECT_FALSE(Ddk_bddLeq(dd, x(), Ddk_Not(y())));  // regular against complemented
  EXPECT_EQ(Ddk_bddIntersect(dd, f, Ddk_Not(x())), zero());
  drop(f);
}

TEST_F(DdkOps, QuantificationEdgeCases) {
  DdkNode* xy = keep(Ddk_bddOr(dd, x(), y()));
  // The cube one() names no variables, so nothing is quantified and the operand comes back
  // unchanged.
  EXPECT_EQ(Ddk_bddExistAbstract(dd, xy, one()), xy);
  EXPECT_EQ(Ddk_bddExistAbstract(dd, zero(), x()), zero());
  // Quantifying x joins the two cofactors: x OR y gives 1 and y, whose union is 1.
  EXPECT_EQ(Ddk_bddExistAbstract(dd, xy, x()), one());
  EXPECT_EQ(Ddk_bddExistAbstract(dd, x(), x()), one());
  DdkNode* xo = keep(Ddk_bddXor(dd, x(), y()));
  EXPECT_EQ(Ddk_bddExistAbstract(dd, xo, x()), one());
  DdkNode* a = keep(Ddk_bddAnd(dd, x(), y()));
  // Universal quantification intersects the cofactors instead: x AND y gives y and 0, hence 0.
  EXPECT_EQ(Ddk_bddUnivAbstract(dd, a, x()), zero());
  // An index beyond the manager's variables is accepted and treated like a variable the function
  // does not depend on, so the difference is zero.
  EXPECT_EQ(Ddk_bddBooleanDiff(dd, xy, kMaxVars + 3), zero());
  EXPECT_EQ(Ddk_bddBooleanDiff(dd, x(), 0), one());
  EXPECT_EQ(Ddk_bddBooleanDiff(dd, a, 2), zero());
  EXPECT_EQ(Ddk_bddAndAbstract(dd, xy, Ddk_Not(xy), x()), zero());
  DdkNode* e = keep(Ddk_bddExistAbstract(dd, a, x()));
  EXPECT_EQ(Ddk_bddAndAbstract(dd, a, one(), x()), e);
  EXPECT_EQ(Ddk_bddAndAbstract(dd, xy, xo, one()), Ddk_bddAnd(dd, xy, xo));
  // Limited relational product restores the live-node limit.
  unsigned maxLive = Ddk_ReadMaxLive(dd);
  EXPECT_NE(Ddk_bddAndAbstractLimit(dd, xy, xo, z(), 100), nullptr);
  EXPECT_EQ(Ddk_ReadMaxLive(dd), maxLive);
  for (DdkNode* d : {xy, xo, a, e}) drop(d);
}

TEST_F(DdkOps, CountsAndSupports) {
  EXPECT_EQ(Ddk_DagSize(one()), 1);
  // The size includes the leaf: one node for x plus the single leaf that both of its arcs reach,
  // one of them complemented.
  EXPECT_EQ(Ddk_DagSize(x()), 2);
  DdkNode* f = keep(Ddk_bddAnd(dd, x(), Ddk_Not(y())));
  EXPECT_EQ(Ddk_DagSize(f), Ddk_DagSize(Ddk_Not(f)));
  EXPECT_EQ(Ddk_CountMinterm(dd, one(), 5), 32.0);
  EXPECT_EQ(Ddk_CountMinterm(dd, zero(), 5), 0.0);
  EXPECT_EQ(Ddk_CountMinterm(dd, x(), 5), 16.0);
  // Density is minterms divided by nodes: 16 minterms over 5 variables, 2 nodes, so 8.
  EXPECT_EQ(Ddk_Density(dd, x(), 5), 8.0);
  // ADDs: every path to a leaf other than the background leaf counts.
  DdkNode* addX = keep(Ddk_addIthVar(dd, 0));
  // Unlike addX, this node's else arc ends in the numeric zero leaf, which is not the background
  // yet. Both halves therefore count, giving 32 rather than 16; the counts swap once zero becomes
  // the background.
  DdkNode* numX = keep(ddkUniqueInter(dd, 0, Ddk_ReadOne(dd), Ddk_ReadZero(dd)));
  EXPECT_EQ(Ddk_CountMinterm(dd, addX, 5), 16.0);
  EXPECT_EQ(Ddk_CountMinterm(dd, numX, 5), 32.0);
  Ddk_SetBackground(dd, Ddk_ReadZero(dd));
  EXPECT_EQ(Ddk_CountMinterm(dd, numX, 5), 16.0);
  EXPECT_EQ(Ddk_CountMinterm(dd, addX, 5), 32.0);
  // The background belongs to the manager, so the false leaf is put back before the remaining
  // checks run.
  Ddk_SetBackground(dd, Ddk_ReadFalse(dd));
  drop(addX);
  drop(numX);
  EXPECT_EQ(Ddk_Support(dd, one()), one());
  DdkNode* sup = keep(Ddk_Support(dd, f));
  DdkNode* xyCube = keep(Ddk_bddAnd(dd, x(), y()));
  // Support is a cube of positive literals, so the negated y in f still appears as plain y.
  EXPECT_EQ(sup, xyCube);
  DdkNode* g = keep(Ddk_bddAnd(dd, y(), z()));
  DdkNode *common, *onlyF, *onlyG;
  ASSERT_EQ(Ddk_ClassifySupport(dd, xyCube, g, &common, &onlyF, &onlyG), 1);
  EXPECT_EQ(common, y());
  EXPECT_EQ(onlyF, x());
  EXPECT_EQ(onlyG, z());
  DdkNode* both[2] = {f, g};
  DdkNode* vs = keep(Ddk_VectorSupport(dd, both, 2));
  // The indices are deliberately out of order: the cube is a conjunction, so {2, 0, 1} still
  // builds x AND y AND z.
  int idx[3] = {2, 0, 1};
  DdkNode* want = keep(Ddk_IndicesToCube(dd, idx, 3));
  EXPECT_EQ(vs, want);
  EXPECT_EQ(Ddk_VectorSupport(dd, both, 0), one());
  EXPECT_EQ(Ddk_IndicesToCube(dd, idx, 0), one());
  // Marks are cleared: a second walk sees the same sizes.
  EXPECT_EQ(Ddk_DagSize(want), 4);
  EXPECT_EQ(Ddk_BddGetLowestVar(dd, Ddk_Not(want)), 2);
  EXPECT_EQ(Ddk_BddGetLowestVar(dd, want), 2);
  EXPECT_EQ(Ddk_DagSize(want), 4);
  for (DdkNode* d : {f, sup, xyCube, g, vs, want}) drop(d);
}

TEST_F(DdkOps, PrintMintermWritesOneLinePerPath) {
  DdkManager* small = makeManager(2);
  FILE* out = tmpfile();
  Ddk_SetStdout(small, out);
  ASSERT_EQ(Ddk_PrintMinterm(small, Ddk_bddIthVar(small, 0)), 1);
  ASSERT_EQ(Ddk_PrintMinterm(small, Ddk_ReadLogicFalse(small)), 1);
  rewind(out);
  char buf[64] = {0};
  size_t n = fread(buf, 1, sizeof(buf) - 1, out);
  // The single line comes from variable 0: 1 for x, a dash for the unconstrained second variable,
  // then the leaf text. The false function succeeds too but writes nothing.
  EXPECT_EQ(std::string(buf, n), "1- TRUE\n");
  fclose(out);
  Ddk_Quit(small);
}

// The debug listing of one function, captured from the output stream.
std::string debugListing(DdkManager* m, DdkNode* f, int* rc) {
  FILE* out = tmpfile();
  // The manager's previous stream is saved and put back before the temporary file is closed, so
  // the manager is not left holding a closed stream.
  FILE* old = Ddk_ReadStdout(m);
  Ddk_SetStdout(m, out);
  *rc = ddkP(m, f);
  Ddk_SetStdout(m, old);
  rewind(out);
  std::string text;
  char buf[256];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), out)) > 0) text.append(buf, n);
  fclose(out);
  return text;
}

// Drops the complement bit, divides the address by 32 and prints it in hex, so address 0x1000
// becomes 0x80. A node and its negation share an id; callers add the sign themselves.
std::string hexId(DdkNode* n) {
  char buf[32];
  snprintf(buf, sizeof(buf), "0x%lx", (unsigned long)((uintptr_t)Ddk_Regular(n) / 32));
  return buf;
}

// A leaf's value in the listing: its expression's address as a number.
std::string leafValue(DdkNode* leaf) {
  char buf[64];
  // The pointer is made regular before it is dereferenced, since a set complement bit would spoil
  // the address. The format pads on the right to nine characters, so the trailing spaces belong to
  // the expected text.
  snprintf(buf, sizeof(buf), "%-9g", (double)(uintptr_t)Ddk_Regular(leaf)->thenp);
  return buf;
}

TEST_F(DdkOps, DebugListingWritesOneLinePerNode) {
  int rc = -1;
  // A leaf alone: one line with its value.
  const std::string trueValue = leafValue(one());
  EXPECT_EQ(debugListing(dd, one(), &rc), "ID =  " + hexId(one()) + "\tvalue = " + trueValue + "\n");
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(debugListing(dd, Ddk_Not(one()), &rc), "ID = !" + hexId(one()) + "\tvalue = " + trueValue + "\n");
  // x XOR y: y's node is both children of the root and is listed once.
  DdkNode* f = keep(Ddk_bddXor(dd, x(), y()));
  // The cofactors of x XOR y are !y and y, which are one node reached with different signs. The
  // inner Ddk_Regular is needed to read f's fields, the outer one to strip the arc's sign.
  DdkNode* yn = Ddk_Regular(Ddk_Regular(f)->thenp);
  std::string text = debugListing(dd, f, &rc);
  EXPECT_EQ(rc, 1);
  std::string root = std::string("ID = ") + (Ddk_IsComplement(f) ? '!' : ' ') + hexId(f) + "\tindex = 0\tT = " +
                     hexId(Ddk_Regular(f)->thenp) + "\tE = " + (Ddk_IsComplement(Ddk_Regular(f)->elsep) ? '!' : ' ') +
                     hexId(Ddk_Regular(f)->elsep) + "\n";
  std::string child = std::string("ID =  ") + hexId(yn) + "\tindex = 1\tT = " + trueValue + "\tE = " +
                      (Ddk_IsComplement(yn->elsep) ? '!' : ' ') + trueValue + "\n";
  EXPECT_EQ(text, root + child);
  // The complemented handle marks only the root's own line.
  EXPECT_EQ(debugListing(dd, Ddk_Not(f), &rc).substr(0, 6), std::string("ID = ") + (Ddk_IsComplement(f) ? ' ' : '!'));
  EXPECT_EQ(debugListing(dd, nullptr, &rc), "");
  EXPECT_EQ(rc, 0);
  drop(f);
}

TEST_F(DdkOps, NodeGeneratorIsPostOrder) {
  DdkNode* f = keep(Ddk_bddAnd(dd, x(), y()));
  DdkNode* node;
  DdkGen* gen = Ddk_FirstNode(dd, f, &node);
  ASSERT_NE(gen, nullptr);
  std::vector<DdkNode*> seen;
  // Ddk_FirstNode already delivers a node, so the loop stores before it advances. Children precede
  // parents: leaf, y, then the root.
  for (; !Ddk_IsGenEmpty(gen); Ddk_NextNode(gen, &node)) seen.push_back(node);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], one());
  EXPECT_EQ(seen[1], y());
  EXPECT_EQ(seen[2], Ddk_Regular(f));
  EXPECT_EQ(Ddk_NextNode(gen, &node), 0);
  EXPECT_EQ(Ddk_IsGenEmpty(gen), 1);
  EXPECT_EQ(Ddk_GenFree(gen), 0);
  EXPECT_EQ(Ddk_IsGenEmpty(nullptr), 1);
  EXPECT_EQ(Ddk_FirstNode(dd, nullptr, &node), nullptr);
  drop(f);
}

TEST_F(DdkOps, CubeGeneratorEdgeCases) {
  int* cube;
  DdkLeaf value;
  // Constant zero has no cubes, yet a generator is still returned. It is empty from the start and
  // must be freed like any other.
  DdkGen* gen = Ddk_FirstCube(dd, zero(), &cube, &value);
  EXPECT_EQ(Ddk_IsGenEmpty(gen), 1);
  Ddk_GenFree(gen);
  gen = Ddk_FirstCube(dd, one(), &cube, &value);
  ASSERT_EQ(Ddk_IsGenEmpty(gen), 0);
  // An entry of 2 means the variable is absent from the cube, so the constant one yields a single
  // cube made entirely of 2s.
  for (int i = 0; i < kMaxVars; i++) EXPECT_EQ(cube[i], 2);
  EXPECT_EQ(value, leafTrue());
  EXPECT_EQ(Ddk_NextCube(gen, &cube, &value), 0);
  Ddk_GenFree(gen);
  DdkNode* f = keep(Ddk_bddAnd(dd, x(), y()));
  gen = Ddk_FirstCube(dd, f, &cube, &value);
  ASSERT_EQ(Ddk_IsGenEmpty(gen), 0);
  EXPECT_EQ(cube[0], 1);
  EXPECT_EQ(cube[1], 1);
  EXPECT_EQ(cube[2], 2);
  EXPECT_EQ(Ddk_NextCube(gen, &cube, &value), 0);
  Ddk_GenFree(gen);
  drop(f);
}

TEST_F(DdkOps, PicksFollowTheirRules) {
  DdkNode* v2[2] = {x(), y()};
  DdkNode* out[4];
  // The result is a status and not a count: x has two minterms over {x, y} and the call still
  // returns 0, as it does for zero() below.
  ASSERT_EQ(Ddk_PickAllTerms(dd, x(), v2, 2, out), 0);
  DdkNode* xy = keep(Ddk_bddAnd(dd, x(), y()));
  DdkNode* xny = keep(Ddk_bddAnd(dd, x(), Ddk_Not(y())));
  EXPECT_EQ(out[0], xy);
  EXPECT_EQ(out[1], xny);
  // The picked terms arrive already referenced, so these drops release them separately from xy and
  // xny.
  drop(out[0]);
  drop(out[1]);
  ASSERT_EQ(Ddk_PickAllTerms(dd, zero(), v2, 2, out), 0);

  char s[kMaxVars];
  DdkNode* f = keep(Ddk_bddOr(dd, x(), y()));
  ASSERT_EQ(Ddk_bddPickOneCubeNR(dd, f, s), 1);
  // The pick tries the 1 branch first. For x OR y, x = 1 already reaches true, so y stays 2; for
  // !x AND y that branch is false, so x becomes 0 and y 1.
  EXPECT_EQ(s[0], 1);
  EXPECT_EQ(s[1], 2);
  DdkNode* g = keep(Ddk_bddAnd(dd, Ddk_Not(x()), y()));
  ASSERT_EQ(Ddk_bddPickOneCubeNR(dd, g, s), 1);
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(s[1], 1);
  EXPECT_EQ(Ddk_bddPickOneCubeNR(dd, zero(), s), 0);
  EXPECT_EQ(Ddk_bddPickOneCube(dd, g, nullptr), 0);

  // The function x leaves y open, and the pick settles it as 0, giving x AND !y. Below, the list
  // lacks x, on which the function depends, so no minterm is returned.
  EXPECT_EQ(Ddk_bddPickOneMintermNR(dd, x(), v2, 2), xny);
  DdkNode* onlyY[1] = {y()};
  EXPECT_EQ(Ddk_bddPickOneMintermNR(dd, x(), onlyY, 1), nullptr);
  for (DdkNode* d : {xy, xny, f, g}) drop(d);
}

TEST(DdkRandom, SeedsAreNormalised) {
  // Reseeds and draws 20 values, so equal sequences show that two seeds were reduced to the same
  // state: 0 acts as 1 and -5 as 5.
  auto draw = [](long seed) {
    Ddk_Srandom(seed);
    std::vector<long> v;
    for (int i = 0; i < 20; i++) v.push_back(Ddk_Random());
    return v;
  };
  EXPECT_EQ(draw(0), draw(1));
  EXPECT_EQ(draw(-5), draw(5));
  EXPECT_NE(draw(5), draw(6));
  for (long r : draw(77)) {
    EXPECT_GE(r, 0);
    EXPECT_LE(r, 2147483561);
  }
}

TEST_F(DdkOps, CubeDiffLargestCubeAndPrimes) {
  DdkNode* xy = keep(Ddk_bddAnd(dd, x(), y()));
  EXPECT_EQ(Ddk_bddCubeDiff(dd, xy, y()), x());
  EXPECT_EQ(Ddk_bddCubeDiff(dd, xy, xy), one());
  DdkNode* yz = keep(Ddk_bddAnd(dd, y(), z()));
  DdkNode* f = keep(Ddk_bddOr(dd, x(), yz));
  int length = -1;
  // The largest cube is the one with the fewest literals: x has one, while y AND z needs two. The
  // length counts literals, so one() gives 0.
  EXPECT_EQ(Ddk_LargestCube(dd, f, &length), x());
  EXPECT_EQ(length, 1);
  EXPECT_EQ(Ddk_LargestCube(dd, one(), &length), one());
  EXPECT_EQ(length, 0);
  EXPECT_EQ(Ddk_LargestCube(dd, zero(), &length), zero());
  EXPECT_EQ(length, 1000000);
  // The literal y can go because x alone still implies x. In the next check x does not imply y, so
  // there is nothing to expand and the result is null.
  EXPECT_EQ(Ddk_bddMakePrime(dd, xy, x()), x());
  EXPECT_EQ(Ddk_bddMakePrime(dd, x(), y()), nullptr);
  EXPECT_EQ(Ddk_Decreasing(dd, Ddk_Not(x()), 0), one());
  EXPECT_EQ(Ddk_Decreasing(dd, x(), 0), zero());
  // A function that does not depend on the variable counts as decreasing, so the test is for never
  // rising rather than strictly falling.
  EXPECT_EQ(Ddk_Decreasing(dd, y(), 0), one());
  for (DdkNode* d : {xy, yz, f}) drop(d);
}

}  // namespace

namespace {

TEST_F(DdkTest, MintermStringAndCubeArrays) {
  DdkNode* f = keep(Ddk_bddAnd(dd, var(0), Ddk_Not(var(2))));
  int status = 0;
  char* s = Ddk_PrintMintermString(dd, f, &status);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(std::string(s), "1-0--------- \n");  // no render callback: no leaf text
  ddkFree(s);
  int array[kMaxVars];
  ASSERT_EQ(Ddk_BddToCubeArray(dd, f, array), 1);
  // The codes are 1 for a positive literal, 0 for a negated one and 2 for an absent variable,
  // matching 1, 0 and the dash in the string above.
  int want[kMaxVars] = {1, 2, 0, 2, 2, 2, 2, 2, 2, 2, 2, 2};
  for (int i = 0; i < kMaxVars; i++) EXPECT_EQ(array[i], want[i]);
  EXPECT_EQ(Ddk_CubeArrayToBdd(dd, array), f);
  DdkNode* g = keep(Ddk_bddOr(dd, var(0), var(1)));
  // x OR y is not a single cube, so the conversion reports 0; constant zero is refused as well.
  EXPECT_EQ(Ddk_BddToCubeArray(dd, g, array), 0);
  EXPECT_EQ(Ddk_BddToCubeArray(dd, zero(), array), 0);
  drop(g);
  drop(f);
}

}  // namespace

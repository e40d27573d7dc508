// Circuit constructors, visits, rewrites and text output. The simplification
// rules are checked by meaning: every random circuit is evaluated against the
// formula it was built from, on every assignment.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include "tarvo/core/rbc/rbc.h"
#include "rbc_fixture.h"
#include "tarvo/core/utils/Slist.h"

namespace {

std::string output(void (*fn)(Rbc_Manager_t*, RbcNode, FILE*), Rbc_Manager_t* mgr, RbcNode f) {
  return capture([&](FILE* out) { fn(mgr, f, out); });
}

}  // namespace

// The seed is fixed, so a failing round number can be reproduced. Each round has its own manager,
// so no vertex from an earlier round can influence the simplifications.
TEST(RbcConstructors, RandomCircuitsMeanWhatTheyWereBuiltFrom) {
  std::mt19937 rng(20);
  int cases = 0;
  for (int round = 0; round < 3000; ++round) {
    RbcFixtureEnv e;
    ExprPool pool;
    // Six variables have 2^6 = 64 assignments, exactly the bits of a word. With fewer variables
    // the pattern just repeats, for example every 4 bits for two variables.
    const int n = 2 + (int)(rng() % 5);  // 2..6 variables: one word covers all assignments
    RbcNode f;
    const int root = random_formula(e, pool, rng, n, 3 + (int)(rng() % 25), &f);
    const auto words = assignment_words(n, 0);
    ASSERT_EQ(eval_circuit(f, words), pool.eval(root, words)) << "round " << round << ": " << e.sexpr(f);
    ++cases;
  }
  EXPECT_EQ(cases, 3000);
}

// The comparisons are on handles, so they demand the very same vertex and not merely an equivalent
// circuit.
TEST(RbcConstructors, HashConsingAndListedRules) {
  RbcFixtureEnv e;
  RbcNode x = e.var(1), y = e.var(2), a = e.var(3), b = e.var(4);
  RbcNode ab = e.land(a, b);
  EXPECT_EQ(e.land(x, e.no(x)), e.zero());
  EXPECT_EQ(e.land(x, e.one()), x);
  EXPECT_EQ(e.land(ab, a), ab);
  // Given a, the negated conjunction can only fail through b, so the result is a and not b.
  EXPECT_EQ(e.land(e.no(ab), a), e.land(a, e.no(b)));
  // Not (a and b) together with not (a and not b) rules out a for either value of b, so b drops
  // out.
  EXPECT_EQ(e.land(e.no(ab), e.no(e.land(a, e.no(b)))), e.no(a));
  EXPECT_EQ(e.land(x, y), e.land(y, x));
  EXPECT_EQ(e.lor(x, y), e.no(e.land(e.no(x), e.no(y))));
  // A negated operand moves out to the result, so two negated operands cancel, as the check two
  // lines below expects.
  EXPECT_EQ(e.iff(e.no(x), y), e.no(e.iff(x, y)));
  EXPECT_EQ(e.iff(y, x), e.iff(x, y));
  EXPECT_EQ(e.iff(e.no(x), e.no(y)), e.iff(x, y));
  EXPECT_EQ(e.ite(x, y, e.no(y)), e.iff(x, y));
  EXPECT_EQ(e.ite(x, y, y), y);
  EXPECT_EQ(e.ite(e.one(), x, y), x);
  EXPECT_EQ(e.ite(x, e.zero(), y), e.land(e.no(x), y));
  EXPECT_EQ(e.ite(x, y, a), e.ite(x, y, a));
  // Three different variables match none of the reductions above, so a real if-then-else vertex
  // remains.
  EXPECT_TRUE(Rbc_is_ite(e.ite(x, y, a)));
  EXPECT_EQ(Rbc_MakeXor(e.mgr, x, y, 0), e.no(e.iff(x, y)));
  // A last argument of 1 asks for the negated result.
  EXPECT_EQ(Rbc_MakeAnd(e.mgr, x, y, 1), e.no(e.land(x, y)));
  EXPECT_TRUE(Rbc_IsConstant(e.mgr, e.zero()));
  EXPECT_FALSE(Rbc_IsConstant(e.mgr, e.no(x)));
  EXPECT_EQ(Rbc_GetId(e.one()), 1);
  // The negation mark does not affect the index; a vertex that is not a variable reports -1.
  EXPECT_EQ(Rbc_GetVarIndex(e.no(y)), 2);
  EXPECT_EQ(Rbc_GetVarIndex(ab), -1);
}

TEST(RbcManager, VariableTableAndCapacity) {
  RbcFixtureEnv e;
  EXPECT_EQ(Rbc_ManagerAlloc(e.env, -1), nullptr);
  EXPECT_EQ(Rbc_ManagerCapacity(e.mgr), 0);
  RbcNode v = e.var(7);
  // Asking for variable 7 grows the table to cover indices 0 to 7, hence 8.
  EXPECT_EQ(Rbc_ManagerCapacity(e.mgr), 8);
  EXPECT_EQ(e.var(7), v);
  Rbc_ManagerReserve(e.mgr, 20);
  EXPECT_EQ(Rbc_ManagerCapacity(e.mgr), 20);
  // Reserving less than the present capacity leaves it at 20.
  Rbc_ManagerReserve(e.mgr, 5);
  EXPECT_EQ(Rbc_ManagerCapacity(e.mgr), 20);
}

TEST(RbcRewrites, ShiftAndSubstitutionsMatchEvaluation) {
  std::mt19937 rng(21);
  for (int round = 0; round < 300; ++round) {
    RbcFixtureEnv e;
    ExprPool pool;
    const int n = 5;
    RbcNode f;
    const int root = random_formula(e, pool, rng, n, 12, &f);
    // Shift, Subst and the logical forms stop the process on a constant, as the refusal test below
    // shows, so such rounds are skipped.
    if (Rbc_IsConstant(e.mgr, f)) continue;
    // Twelve variables leave room for indices moved up by the shift and for any substitution
    // target. That is 4096 assignments, so a round samples 64 consecutive ones from a random
    // start.
    const auto words = assignment_words(2 * n + 2, rng());

    // Shift by 3: variable i + 3 of the result plays variable i.
    RbcNode s = Rbc_Shift(e.mgr, f, 3);
    // Entry i is words[i + 3]: the shifted circuit reads variable 3 where the formula read
    // variable 0.
    std::vector<uint64_t> shifted(words.begin() + 3, words.begin() + 3 + n);
    EXPECT_EQ(eval_circuit(s, words), pool.eval(root, shifted));
    EXPECT_EQ(Rbc_Shift(e.mgr, f, 0), f);

    // A variable permutation (with repeats) through Subst and LogicalSubst.
    int subst[2 * n + 2];
    for (int i = 0; i < 2 * n + 2; ++i) subst[i] = (int)(rng() % (2 * n + 2));
    std::vector<uint64_t> mapped(n);
    // If subst[0] is 7, the rewritten circuit sees variable 7 in place of variable 0, so the
    // formula is evaluated with word 7 as its variable 0.
    for (int i = 0; i < n; ++i) mapped[(size_t)i] = words[(size_t)subst[i]];
    EXPECT_EQ(eval_circuit(Rbc_Subst(e.mgr, f, subst), words), pool.eval(root, mapped));
    int ident[2 * n + 2];
    for (int i = 0; i < 2 * n + 2; ++i) ident[i] = i;
    // With identity tables for the remaining arguments the logical forms have nothing more to
    // rename, and must return the same vertex as the plain ones.
    EXPECT_EQ(Rbc_LogicalSubst(e.mgr, f, subst, ident, ident), Rbc_Subst(e.mgr, f, subst));
    EXPECT_EQ(Rbc_LogicalShift(e.mgr, f, 3, ident, ident), s);

    // Variables replaced by formulas.
    RbcNode g[n];
    std::vector<uint64_t> gv(n);
    for (int i = 0; i < n; ++i) {
      ExprPool gp;
      // Each replacement has its own pool, but its circuit is built in the manager of f, so that
      // it can become part of the rewritten circuit.
      const int gr = random_formula(e, gp, rng, n, 3, &g[i]);
      gv[(size_t)i] = gp.eval(gr, words);
    }
    // gv[i] is the value of the formula that replaces variable i, so evaluating the original over
    // gv gives the expected result.
    EXPECT_EQ(eval_circuit(Rbc_SubstRbc(e.mgr, f, g), words), pool.eval(root, gv));
    EXPECT_EQ(Rbc_LogicalSubstRbc(e.mgr, f, g, ident), Rbc_SubstRbc(e.mgr, f, g));
  }
}

TEST(RbcRewrites, RefusalsAreInternalErrors) {
  RbcFixtureEnv e;
  RbcNode f = e.land(e.var(0), e.var(1));
  int subst[2] = {1, INT_MAX};
  // The call runs in a child process, so its exit leaves this test and its manager intact for the
  // next check.
  EXPECT_EXIT(Rbc_Subst(e.mgr, f, subst), testing::ExitedWithCode(1),
              "SubstLast: Tried to substitute an invalid index");
  EXPECT_EXIT(Rbc_Shift(e.mgr, e.one(), 1), testing::ExitedWithCode(1), "ShiftLast: unknown RBC symbol");
  // A constant has no variable to replace, so it comes back unchanged even with a null array.
  RbcNode* none = nullptr;
  EXPECT_EQ(Rbc_SubstRbc(e.mgr, e.zero(), none), e.zero());
  // The other rewrites refuse a constant under their own name, and the
  // logical substitution refuses an invalid index under its own.
  int ident[2] = {0, 1};
  int bad[2] = {INT_MAX, INT_MAX};
  RbcNode g[2] = {e.var(0), e.var(1)};
  EXPECT_EXIT(Rbc_LogicalSubst(e.mgr, f, bad, ident, ident), testing::ExitedWithCode(1),
              "LogicalSubstLast: Tried to substitute an invalid index");
  const struct {
    const char* message;
    std::function<void()> call;
  } constants[] = {
      {"\nSubstLast: unknown RBC symbol", [&] { Rbc_Subst(e.mgr, e.one(), ident); }},
      {"LogicalSubstLast: unknown RBC symbol", [&] { Rbc_LogicalSubst(e.mgr, e.one(), ident, ident, ident); }},
      {"LogicalShiftLast: unknown RBC symbol", [&] { Rbc_LogicalShift(e.mgr, e.one(), 0, ident, ident); }},
      {"LogicalSubstRbcLast: unknown RBC symbol", [&] { Rbc_LogicalSubstRbc(e.mgr, e.one(), g, ident); }},
  };
  for (const auto& c : constants) EXPECT_EXIT(c.call(), testing::ExitedWithCode(1), c.message) << c.message;
}

// Depth is bounded by memory, not by the call stack: a chain of a million
// alternating conjunctions and equivalences is walked, shifted, inspected.
TEST(RbcVisits, DeepChainsNeedNoCallStack) {
  RbcFixtureEnv e;
  RbcNode f = e.var(0);
  const int depth = 1000000;
  // Odd steps add a conjunction and even steps an equivalence with the operands swapped, so the
  // chain runs through both operand positions. i % 50 + 1 stays within 1 to 50.
  for (int i = 1; i <= depth; ++i) f = (i % 2) ? e.land(f, e.var(i % 50 + 1)) : e.iff(e.var(i % 50 + 1), f);
  RbcNode s = Rbc_Shift(e.mgr, f, 1);
  EXPECT_NE(s, f);
  // Shifting back must rebuild the same vertices, so the handle itself is compared.
  EXPECT_EQ(Rbc_Shift(e.mgr, s, -1), f);
  Slist_ptr deps = RbcUtils_get_dependencies(e.mgr, f, true);
  // Variable 0 at the bottom plus variables 1 to 50.
  EXPECT_EQ(Slist_get_size(deps), 51u);
  Slist_destroy(deps);
}

TEST(RbcVisits, DfsCallsAndDependencies) {
  RbcFixtureEnv e;
  RbcNode x = e.var(1), y = e.var(2);
  RbcNode shared = e.land(x, y);
  RbcNode f = e.iff(shared, e.no(e.land(shared, e.var(3))));  // shared reached twice

  struct Count {
    int set = 0, first = 0, back = 0, last = 0;
    int answer = 0;
  } c;
  // The answer of the first callback steers the walk: 0 visits a vertex once, -1 walks it again on
  // each path, and 1 leaves it and what lies below it alone.
  Rbc_DfsFunctions_t fns{
      [](RbcNode, void* d, int) { auto* c = (Count*)d; c->set++; return c->answer; },
      [](RbcNode, void* d, int) { ((Count*)d)->first++; },
      [](RbcNode, void* d, int) { ((Count*)d)->back++; },
      [](RbcNode, void* d, int) { ((Count*)d)->last++; }};
  Rbc_Dfs(f, &fns, &c, e.mgr);
  // Vertices: iff, and(x,y), x, y, and(shared, v3), v3 = 6, each once.
  EXPECT_EQ(c.first, 6);
  EXPECT_EQ(c.last, 6);
  // One call for the root and one for each of the six operand edges.
  EXPECT_EQ(c.set, 7);   // shared reached twice
  EXPECT_EQ(c.back, 6);  // two operands per operator, three operators
  c = Count{};
  c.answer = -1;  // every path: the shared conjunction is walked twice
  Rbc_Dfs(f, &fns, &c, e.mgr);
  // The root counts 1, the shared conjunction with x and y counts 3, and the other conjunction
  // counts 5: itself, v3 and the shared three again.
  EXPECT_EQ(c.first, 9);
  c = Count{};
  c.answer = 1;
  Rbc_Dfs(f, &fns, &c, e.mgr);
  // The root is asked about and refused, so nothing below it is reached.
  EXPECT_EQ(c.set, 1);
  EXPECT_EQ(c.first, 0);

  Slist_ptr deps = RbcUtils_get_dependencies(e.mgr, f, false);
  EXPECT_EQ(Slist_get_size(deps), 3u);
  EXPECT_TRUE(Slist_contains(deps, x) && Slist_contains(deps, y));
  Slist_destroy(deps);
  for (RbcNode k : {e.one(), e.zero()}) {
    deps = RbcUtils_get_dependencies(e.mgr, k, true);
    // A constant yields an empty list, which still has to be destroyed.
    EXPECT_TRUE(Slist_is_empty(deps));
    Slist_destroy(deps);
  }
}

TEST(RbcOutput, TextAndGraphForms) {
  RbcFixtureEnv e;
  RbcNode x1 = e.var(1), x2 = e.var(2);
  RbcNode f = e.land(x1, e.no(x2));
  EXPECT_EQ(e.sexpr(f), "(AND X1 (NOT X2))");
  EXPECT_EQ(e.sexpr(e.no(e.ite(x1, x2, e.var(3)))), "(NOT (ITE X1 X2 X3))");
  EXPECT_EQ(e.sexpr(e.zero()), "(NOT TRUE)");
  EXPECT_EQ(output(Rbc_Output_print_in_smv_format, e.mgr, e.iff(x1, x2)), "(X1 <->X2)");
  EXPECT_EQ(output(Rbc_Output_print_in_smv_format, e.mgr, e.no(e.ite(x1, x2, e.var(3)))),
            "(!(X1 ? X2 : X3))");
  EXPECT_EQ(output(Rbc_Output_print_in_smv_format, e.mgr, e.zero()), "(! TRUE )");
  EXPECT_EQ(output(Rbc_OutputGdl, e.mgr, x1), "graph: {\n    node: { title: \"x1\" }\n}");
  // x1 is already an operand of f, so the conjunction reduces to f and a single and vertex is
  // printed. The edge to x2 carries no sign of the negation.
  EXPECT_EQ(output(Rbc_OutputGdl, e.mgr, e.land(f, x1)),
            "graph: {\n"
            "    node: { title: \"and_1\" }\n"
            "    node: { title: \"x1\" }\n"
            "edge: { sourcename: \"and_1\" targetname: \"x1\" }\n"
            "    node: { title: \"x2\" }\n"
            "edge: { sourcename: \"and_1\" targetname: \"x2\" }\n"
            "}");
  const std::string dv = output(Rbc_OutputDaVinci, e.mgr, e.no(x1));
  EXPECT_EQ(dv,
            "[ l(\"root\",n(\"\",[a(\"OBJECT\",\"\"),a(\"_GO\",\"box\")],[ "
            "l(\"e_1\",e(\"\",[a(\"EDGECOLOR\",\"green\"),a(\"EDGEPATTERN\",\"dashed\")],"
            "l(\"x1\",n(\"\",[a(\"OBJECT\",\"x1\"),a(\"COLOR\",\"#FFDDDD\"),a(\"BORDER\",\"double\"),"
            "a(\"_GO\",\"box\")],[]))))])) ]");
  // A shared operand is named once and referenced afterwards.
  const std::string shared = output(Rbc_OutputDaVinci, e.mgr, e.iff(f, e.land(f, e.var(3))));
  EXPECT_NE(shared.find("r(\"and_"), std::string::npos) << shared;
  EXPECT_NE(shared.find("a(\"OBJECT\",\"IFF\"),a(\"COLOR\",\"#CCCCD7\")"), std::string::npos);
}

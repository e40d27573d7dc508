// LTL rewriting: the edge cases of the shapes, the implication test and the
// simplifying constructors, and, on random formulas over three atoms,
// equivalence of every rewriting with its input on every lasso word of up
// to four letters (and soundness of every implication it establishes).
#include "kavri/core/sugar/sugarLTLRewrite.h"

#include "kavri/core/sugar/sugarMemo.h"

#include <gtest/gtest.h>
#include "campaign.h"

#include <string>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/pkg_test_env.h"
#include "tarvo/core/node/psl/psl_symbols.h"
#include "tarvo/core/utils/symbols.h"

namespace {

class LtlRewrite : public ::testing::Test {
 protected:
  LtlRewrite() { SugarTarvo_Init(t.env); }
  ~LtlRewrite() override { SugarTarvo_Quit(t.env); }
  PkgTestEnv t;
  NodeMgr_ptr m() { return t.nodes(); }
  SymbTable_ptr st() { return (SymbTable_ptr)TarvoEnv_get_value(t.env, ENV_SYMB_TABLE); }
  node_ptr mk(int op, node_ptr l = nullptr, node_ptr r = nullptr) { return t.find(op, l, r); }
  node_ptr p = t.atom("a"), q = t.atom("b"), r = t.atom("c");
  node_ptr T() { return mk(TRUEEXP); }
  node_ptr Fl() { return mk(FALSEEXP); }
  node_ptr G(node_ptr x) { return mk(OP_GLOBAL, x); }
  node_ptr F(node_ptr x) { return mk(OP_FUTURE, x); }
  node_ptr X(node_ptr x) { return mk(OP_NEXT, x); }
  std::string text(node_ptr e)
  {
    char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(t.env, ENV_WFF_PRINTER), e);
    std::string res = s;
    free(s);
    return res;
  }

  // Value of an LTL formula at every position of a lasso word (bit i).
  std::vector<unsigned> w;
  unsigned loop = 0;
  unsigned ltl(node_ptr f)
  {
    const unsigned n = (unsigned)w.size(), all = (1u << n) - 1;
    auto next = [&](unsigned x) {
      unsigned res = 0;
      for (unsigned i = 0; i < n; ++i)
        if (x >> (i + 1 < n ? i + 1 : loop) & 1) res |= 1u << i;
      return res;
    };
    switch (node_get_type(f)) {
      case TRUEEXP: return all;
      case FALSEEXP: return 0;
      case ATOM: {
        const unsigned bit = f == p ? 1 : f == q ? 2 : 4;
        unsigned res = 0;
        for (unsigned i = 0; i < n; ++i)
          if (w[i] & bit) res |= 1u << i;
        return res;
      }
      case NOT: return all & ~ltl(car(f));
      case OP_NEXT: return next(ltl(car(f)));
      case OP_GLOBAL: case OP_FUTURE: {
        const bool g = node_get_type(f) == OP_GLOBAL;
        const unsigned x = ltl(car(f));
        unsigned res = g ? all : 0;
        for (unsigned k = 0; k <= n; ++k) res = g ? (x & next(res)) : (x | next(res));
        return res;
      }
      default: break;
    }
    const unsigned x = ltl(car(f)), y = ltl(cdr(f));
    switch (node_get_type(f)) {
      case AND: return x & y;
      case OR: return x | y;
      case IMPLIES: return all & (~x | y);
      case IFF: return all & ~(x ^ y);
      case UNTIL: {
        unsigned res = 0;
        for (unsigned k = 0; k <= n; ++k) res = y | (x & next(res));
        return res;
      }
      case RELEASES: {  // y W (x & y), greatest fixpoint
        unsigned res = all;
        for (unsigned k = 0; k <= n; ++k) res = y & (x | next(res));
        return res;
      }
      default: ADD_FAILURE() << "no meaning: " << text(f); return 0;
    }
  }
  template <class Fn>
  void for_each_lasso(Fn fn)
  {
    for (unsigned len = 1; len <= 4; ++len)
      for (unsigned code = 0; code < (1u << (3 * len)); ++code) {
        w.assign(len, 0);
        for (unsigned k = 0; k < len; ++k) w[k] = (code >> (3 * k)) & 7;
        for (loop = 0; loop < len; ++loop) fn();
      }
  }

  unsigned seed = 3;
  unsigned pick(unsigned k)
  {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % k;
  }
  node_ptr gen(int depth)
  {
    node_ptr atoms[] = {p, q, r, T(), Fl()};
    if (depth == 0) return atoms[pick(3) == 0 ? 3 + pick(2) : pick(3)];
    auto sub = [&] { return gen(depth - 1); };
    switch (pick(13)) {
      case 0: return mk(AND, sub(), sub());
      case 1: return mk(OR, sub(), sub());
      case 2: return mk(NOT, sub());
      case 3: return mk(pick(2) ? IMPLIES : IFF, sub(), sub());
      case 4: return X(sub());
      case 5: return pick(2) ? F(sub()) : mk(UNTIL, T(), sub());
      case 6: return pick(2) ? G(sub()) : mk(RELEASES, Fl(), sub());
      case 7: case 8: return mk(UNTIL, sub(), sub());
      case 9: return mk(RELEASES, sub(), sub());
      case 10: return G(F(sub()));
      case 11: return F(G(sub()));
      default: return mk(AND, G(sub()), G(sub()));
    }
  }
};

TEST_F(LtlRewrite, ShapesDualAndPurity)
{
  EXPECT_TRUE(LTL_treecmp(nullptr, nullptr));
  EXPECT_FALSE(LTL_treecmp(t.num(1), T()));
  node_ptr d = LTL_dual(m(), G(p));
  EXPECT_EQ(d, mk(UNTIL, T(), mk(NOT, p)));
  EXPECT_TRUE(LTL_is_Eventually(d));
  EXPECT_TRUE(LTL_is_Globally(mk(RELEASES, Fl(), p)));
  EXPECT_FALSE(LTL_puf(mk(UNTIL, p, G(q))));
  EXPECT_TRUE(LTL_puf(F(G(q))));
  EXPECT_TRUE(LTL_pef(G(F(q))));
  bool changed = false;
  EXPECT_EQ(LTL_make_not(m(), t.num(5), &changed), mk(NOT, t.num(5)));
  EXPECT_FALSE(changed);
  EXPECT_EQ(LTL_make_not(m(), t.num(1), &changed), Fl());
  EXPECT_TRUE(changed);
  EXPECT_EQ(LTL_rename_X_to_next(m(), mk(AND, p, X(X(q)))), mk(AND, p, mk(NEXT, X(q))));
  // Comparisons other than = and != are propositions too: their dual is the
  // opposite comparison, they are neither pure universal nor pure eventual,
  // and the rewriting keeps p U (x < 4) as it is.
  node_ptr lt = mk(LT, t.atom("x"), t.num(4));
  EXPECT_EQ(LTL_dual(m(), lt), mk(GE, t.atom("x"), t.num(4)));
  EXPECT_FALSE(LTL_puf(lt));
  EXPECT_FALSE(LTL_pef(lt));
  EXPECT_EQ(LTL_rewrite_SB00_EH00(st(), mk(UNTIL, p, lt)), mk(UNTIL, p, lt));
  // PSL temporal operators, met when the equality propagation runs on a PSL
  // formula: always and eventually! as G and F, until! as U, and weak until
  // p W q failing as !q U (!p & !q).
  node_ptr np = mk(NOT, p), nq = mk(NOT, q);
  EXPECT_EQ(LTL_dual(m(), mk(PSL_ALWAYS, p)), mk(UNTIL, T(), np));
  EXPECT_EQ(LTL_dual(m(), mk(PSL_EVENTUALLY_STRONG, p)), mk(RELEASES, Fl(), np));
  EXPECT_EQ(LTL_dual(m(), mk(PSL_UNTIL_STRONG, p, q)), mk(RELEASES, np, nq));
  EXPECT_EQ(LTL_dual(m(), mk(PSL_UNTIL, p, q)), mk(UNTIL, nq, mk(AND, np, nq)));
  for (int next : {PSL_NEXT, PSL_NEXT_STRONG, PSL_X_STRONG}) EXPECT_EQ(LTL_dual(m(), mk(next, p)), X(np));
}

TEST_F(LtlRewrite, ImplicationAndConstructors)
{
  struct {
    node_ptr a, b;
    bool implied;
  } cases[] = {
      {G(p), p, true},
      {p, F(p), true},
      {p, G(p), false},
      {mk(UNTIL, p, q), q, false},
      {q, mk(UNTIL, p, q), true},
      {mk(NOT, p), mk(NOT, mk(AND, p, r)), true},
  };
  for (auto& c : cases) {
    EXPECT_EQ(LTL_syntactically_implies(m(), c.a, c.b), c.implied) << text(c.a) << " => " << text(c.b);
    EXPECT_EQ(LTL_syntactically_implies(m(), c.a, c.b), c.implied);  // from the cache
  }
  bool ch = false;
  EXPECT_EQ(LTL_make_and(m(), p, mk(NOT, p), &ch, false), Fl());
  EXPECT_EQ(LTL_make_and(m(), p, G(p), &ch, false), G(p));
  EXPECT_EQ(LTL_make_and(m(), G(p), F(mk(NOT, p)), &ch, true), Fl());
  ch = false;
  EXPECT_EQ(LTL_make_and(m(), G(p), F(mk(NOT, p)), &ch, false), mk(AND, G(p), F(mk(NOT, p))));
  EXPECT_FALSE(ch);
  EXPECT_EQ(LTL_make_or(m(), p, t.num(0), &ch), p);
  EXPECT_TRUE(ch);
}

TEST_F(LtlRewrite, Sb00Eh00Rules)
{
  struct {
    node_ptr in, out;
  } cases[] = {
      {X(T()), T()},
      {X(F(G(p))), F(G(p))},
      {X(mk(AND, q, G(F(p)))), mk(AND, X(q), G(F(p)))},
      // A GF side goes out before an FG side, wherever they stand.
      {X(mk(AND, G(F(p)), F(G(q)))), mk(AND, F(G(q)), G(F(p)))},
      {F(mk(AND, G(F(p)), F(G(q)))), mk(AND, F(G(q)), G(F(p)))},
      {mk(UNTIL, T(), p), F(p)},
      {F(mk(AND, q, G(F(p)))), mk(AND, F(q), G(F(p)))},
      {F(mk(AND, G(F(p)), q)), mk(AND, F(q), G(F(p)))},
      {G(mk(OR, q, F(G(p)))), mk(OR, G(q), F(G(p)))},
      {mk(UNTIL, p, G(F(q))), G(F(q))},
      {mk(RELEASES, p, F(G(q))), F(G(q))},
      // b implies !a: a never releases b. Where only !a implies b, a and b
      // may hold together and release b at once: no G.
      {mk(RELEASES, p, mk(AND, mk(NOT, p), q)), G(mk(AND, mk(NOT, p), q))},
      {mk(RELEASES, p, mk(OR, q, mk(NOT, p))), mk(RELEASES, p, mk(OR, q, mk(NOT, p)))},
      {G(mk(AND, G(p), q)), G(mk(AND, p, q))},
      {mk(AND, G(p), G(q)), G(mk(AND, p, q))},
      {mk(IMPLIES, p, Fl()), mk(NOT, p)},
      {mk(IFF, p, T()), p},
  };
  for (auto& c : cases) EXPECT_EQ(text(LTL_rewrite_SB00_EH00(st(), c.in)), text(c.out)) << text(c.in);
  bool ch = true;
  node_ptr f = mk(UNTIL, T(), p);
  EXPECT_EQ(LTL_rewrite_SB00_EH00_aux(st(), f, &ch), F(p));  // memoised
  EXPECT_FALSE(ch);
}

TEST_F(LtlRewrite, EqualityPropagation)
{
  node_ptr x = t.atom("x");
  node_ptr eq1 = mk(EQUAL, x, t.num(1)), eq2 = mk(EQUAL, x, t.num(2));
  bool ch = false;
  EXPECT_EQ(LTL_simplify_equal_and_notequal(st(), mk(EQUAL, x, x), &ch), T());
  EXPECT_EQ(LTL_simplify_equal_and_notequal(st(), mk(NOTEQUAL, x, x), &ch), Fl());
  (void)eq2;
  (void)eq1;
}

// The package start creates the tables and its stop removes them; the
// implication cache belongs to the environment, so an answer given for
// nodes of one environment is never reused for another environment's nodes.
TEST_F(LtlRewrite, TablesBelongToTheEnvironment)
{
  SugarTarvo_Init(t.env);
  for (const char* name : {"sb00_eh00_memoizing_hash", "sere_memoizing_hash", "sonf_replace_var_normalize_memoizing_hash"})
    EXPECT_TRUE(TarvoEnv_has_value(t.env, name)) << name;
  EXPECT_EQ(sere_memoized(t.env, p), nullptr);
  sere_memoize(t.env, p, q);
  sere_memoize(t.env, p, r);
  EXPECT_EQ(sugar_memoized(t.env, p, "sere_memoizing_hash"), r);
  // Each named table is its own.
  EXPECT_EQ(suffix_operator_memoized(t.env, p), nullptr);
  sonf_replace_var_normalize_memoize(t.env, p, q);
  EXPECT_EQ(sonf_replace_var_normalize_memoized(t.env, p), q);
  EXPECT_EQ(sere_memoized(t.env, p), r);
  // The automata tables own neither keys nor values either: a value its
  // owner keeps (here one that is no automaton at all) outlives the quit.
  static int kept[4] = {1, 2, 3, 4};
  for (const char* name : {"sugar_automata_memoizing_hash", "automata_addon_memoizing_hash", "sos_automata_memoizing_hash"})
    sugar_memoize(t.env, p, kept, name);
  SugarTarvo_Reset(t.env);
  EXPECT_EQ(kept[0], 1);
  EXPECT_EQ(sere_memoized(t.env, p), nullptr);
  EXPECT_EQ(sugar_memoized(t.env, p, "sugar_automata_memoizing_hash"), nullptr);
  {
    PkgTestEnv other;
    SugarTarvo_Init(other.env);
    EXPECT_TRUE(LTL_syntactically_implies(other.nodes(), other.find(OP_GLOBAL, other.atom("a")), other.atom("a")));
    SugarTarvo_Quit(other.env);
  }
  EXPECT_FALSE(LTL_syntactically_implies(m(), p, G(p)));
  SugarTarvo_Quit(t.env);
  EXPECT_FALSE(TarvoEnv_has_value(t.env, "sb00_eh00_memoizing_hash"));
  EXPECT_FALSE(TarvoEnv_has_value(t.env, SUGAR_IMPLICATION_TABLE));
  // Without its table a store is forgotten.
  sere_memoize(t.env, p, q);
  EXPECT_EQ(sere_memoized(t.env, p), nullptr);
  SugarTarvo_Init(t.env);
  // Quit and init of one table forget what it held; a second init starts
  // it empty again.
  sere_memoize(t.env, p, q);
  sere_memoize_quit(t.env);
  sere_memoize_init(t.env);
  EXPECT_EQ(sere_memoized(t.env, p), nullptr);
  sere_memoize(t.env, p, q);
  sere_memoize_init(t.env);
  EXPECT_EQ(sere_memoized(t.env, p), nullptr);
}

TEST_F(LtlRewrite, RewritingKeepsEveryFormulaEquivalent)
{
  long checks = 0, implications = 0;
  const int rounds = zelk_test::campaign_rounds(60, 400);
  for (int round = 0; round < rounds; ++round) {
    node_ptr f = gen(1 + round % 4);
    node_ptr g = LTL_rewrite_SB00_EH00(st(), f);
    node_ptr h = gen(1 + round % 3);
    bool ch = false;
    node_ptr conj = LTL_make_and(m(), f, h, &ch, true), disj = LTL_make_or(m(), f, h, &ch);
    const bool f_h = LTL_syntactically_implies(m(), f, h);
    implications += f_h;
    bool failed = false;
    for_each_lasso([&] {
      if (failed) return;
      const unsigned vf = ltl(f), vh = ltl(h);
      checks += 4;
      if ((ltl(g) & 1) != (vf & 1) || (ltl(conj) & 1) != (vf & vh & 1) || (ltl(disj) & 1) != ((vf | vh) & 1) ||
          (f_h && (vf & ~vh & 1))) {
        std::string word;
        for (unsigned x : w) word += std::to_string(x) + " ";
        ADD_FAILURE() << text(f) << "\n  -> " << text(g) << "\n  with " << text(h) << " and: " << text(conj)
                      << " or: " << text(disj) << " implied: " << f_h << "\n  word " << word << "loop " << loop;
        failed = true;
      }
    });
    if (failed) break;
  }
  EXPECT_GT(implications, 0);
  RecordProperty("checks", std::to_string(checks));
}

}  // namespace

// Environments made one after the other reuse the addresses of the nodes
// of the earlier ones: a cache for the whole process answered a => G a
// with the earlier environment's G a => a.
TEST(LtlImplicationCache, LaterEnvironmentsGetTheirOwnAnswers)
{
  for (int round = 0; round < 4; ++round) {
    PkgTestEnv e;
    SugarTarvo_Init(e.env);
    node_ptr a = e.atom("a");
    node_ptr ga = e.find(OP_GLOBAL, a);
    if (round % 2 == 0) EXPECT_FALSE(LTL_syntactically_implies(e.nodes(), a, ga)) << round;
    else EXPECT_TRUE(LTL_syntactically_implies(e.nodes(), ga, a)) << round;
    SugarTarvo_Quit(e.env);
  }
}

// Sugar formula trees to automata: random trees over three atoms against
// the direct PSL evaluator on every lasso word of length 1 to 4 (the
// automaton of a formula accepts exactly its words, the automaton of the
// negation exactly the others); weak forms, whose meaning the evaluator
// does not give, are checked for complementary automata and for accepting
// every word of their strong form; and the fixed cases of the dispatcher.
#include "kavri/core/sugar/sugarFormula.h"

#include <gtest/gtest.h>
#include "campaign.h"

#include <deque>
#include <string>

#include "psl_oracle.h"
#include "sugar_eval.h"

namespace {

using psl_oracle::Lasso;

class SugarFormula : public psl_oracle::PslOracle {
 protected:
  std::deque<SugarFormulaNode> pool;
  const char* names[3] = {"a", "b", "c"};

  SugarFormulaNode* node(int kind, void* l = nullptr, void* r = nullptr, int low = -1, int high = -1, int flag = 0)
  {
    pool.push_back({kind, l, r, low, high, flag});
    return &pool.back();
  }
  SugarFormulaNode* atom(int k, int loop) { return node(SUGAR_ATOM, (void*)names[k], nullptr, -1, -1, loop); }

  /* ----------------------------------------------------- random trees */

  // Boolean leaves: in a property an atom reads one letter and then
  // accepts anything (loop flag 1); in a SERE it reads one letter.
  SugarFormulaNode* leaf(int loop)
  {
    switch (pick(8)) {
      case 0: return node(SUGAR_NOT, atom((int)pick(3), loop));
      case 1: return node(SUGAR_TRUE, nullptr, nullptr, -1, -1, loop);
      default: return atom((int)pick(3), loop);
    }
  }
  SugarFormulaNode* sere(int depth)
  {
    if (depth == 0 || pick(4) == 0) return leaf(0);
    auto sub = [&] { return sere(depth - 1); };
    switch (pick(9)) {
      case 0: return node(SUGAR_CONCAT, sub(), sub());
      case 1: return node(SUGAR_FUSION, sub(), sub());
      case 2: return node(SUGAR_SERE_OR, sub(), sub());
      case 3: return node(SUGAR_SERE_AND, sub(), sub());
      case 4: return node(SUGAR_SERE_AND_LENGTH, sub(), sub());
      case 5: return node(SUGAR_PLUS, sub());
      case 6: {
        int lo = -1, hi = -1;
        bounds(&lo, &hi);
        return node(SUGAR_STAR, sub(), nullptr, lo, hi);
      }
      default: {
        int lo = -1, hi = -1;
        const bool goto_ = pick(2);
        bounds(&lo, &hi);
        if (!goto_ && lo == -1) lo = 1;  // p[=] has no count of its own
        return node(goto_ ? SUGAR_GOTO : SUGAR_NONCONSECUTIVE, atom((int)pick(3), 0), nullptr, lo, hi);
      }
    }
  }
  void bounds(int* lo, int* hi)
  {
    switch (pick(5)) {
      case 0: *lo = *hi = -1; break;
      case 1: *lo = (int)pick(3); break;
      case 2: *lo = (int)pick(2), *hi = *lo + (int)pick(3); break;
      case 3: *lo = (int)pick(2), *hi = SUGAR_INFINITY; break;
      default: *lo = 1 + (int)pick(2), *hi = *lo + 1; break;
    }
  }
  // Strong forms only: the evaluator reads a SERE consequent as a match.
  SugarFormulaNode* prop(int depth)
  {
    if (depth == 0) return leaf(1);
    auto sub = [&] { return prop(depth - 1); };
    switch (pick(17)) {
      case 0: return node(SUGAR_AND, sub(), sub());
      case 1: return node(SUGAR_OR, sub(), sub());
      case 2: return node(SUGAR_NOT, sub());
      case 3: return node(pick(2) ? SUGAR_IMPLIES : SUGAR_IFF, sub(), sub());
      case 4: return node(SUGAR_NEXT, sub(), nullptr, (int)pick(4) - 1, -1, (int)pick(2));
      case 5: return node(pick(2) ? SUGAR_ALWAYS : SUGAR_EVENTUALLY, sub());
      case 6: return node(SUGAR_NEVER, sub());
      case 7: return node(SUGAR_RELEASE, sub(), sub());
      case 8: return node(SUGAR_UNTIL, sub(), sub(), -1, -1, (int)pick(2));
      case 9: return node(SUGAR_UNTIL_OVERLAP, sub(), sub(), -1, -1, (int)pick(2));
      case 10: return node(pick(2) ? SUGAR_NEVER_SERE : SUGAR_EVENTUALLY_SERE, sere(2));
      case 11:
      case 12: return node(SUGAR_SUFFIX_IMPLICATION, sere(2), sub());
      case 13: return node(SUGAR_SERE_IMPLIES_OVERLAP, sere(2), sere(1), -1, -1, 1);
      case 14: return node(SUGAR_SERE_IMPLIES_NEXT, sere(2), sere(1), -1, -1, 1);
      default: return leaf(1);
    }
  }

  /* ------------------------------------------- the same formula in PSL */

  node_ptr count(int lo, int hi)
  {
    if (lo == -1 && hi == -1) return nullptr;
    if (hi == -1) return t.num(lo);
    return mk(PSL_RANGE, t.num(lo < 0 ? 0 : lo), hi == SUGAR_INFINITY ? mk(PSL_INF) : t.num(hi));
  }
  node_ptr to_psl(const SugarFormulaNode* n, bool in_sere)
  {
    auto l = [&](bool s) { return to_psl((const SugarFormulaNode*)n->left, s); };
    auto r = [&](bool s) { return to_psl((const SugarFormulaNode*)n->right, s); };
    auto br = [&](node_ptr e) { return in_sere ? mk(PSL_SEREBRACKETS, e) : e; };
    auto compound = [&](int op) { return mk(PSL_SEREBRACKETS, mk(PSL_SERECOMPOUND, mk(op, l(true), r(true)))); };
    switch (n->kind) {
      case SUGAR_ATOM: return br(t.atom((const char*)n->left));
      case SUGAR_TRUE: return br(mk(TRUEEXP));
      case SUGAR_FALSE: return br(mk(FALSEEXP));
      case SUGAR_NOT: return in_sere ? mk(PSL_SEREBRACKETS, mk(NOT, car(l(true)))) : mk(NOT, l(false));
      case SUGAR_AND: return mk(AND, l(false), r(false));
      case SUGAR_OR: return mk(OR, l(false), r(false));
      case SUGAR_IMPLIES: return mk(IMPLIES, l(false), r(false));
      case SUGAR_IFF: return mk(IFF, l(false), r(false));
      case SUGAR_NEXT:
        return mk(n->flag ? PSL_X_STRONG : PSL_X, l(false), n->low == -1 ? nullptr : mk(COLON, t.num(n->low)));
      case SUGAR_ALWAYS: return mk(PSL_ALWAYS, l(false));
      case SUGAR_EVENTUALLY: return mk(PSL_EVENTUALLY_STRONG, l(false));
      case SUGAR_NEVER: return mk(PSL_NEVER, l(false));
      case SUGAR_RELEASE: return mk(RELEASES, l(false), r(false));
      case SUGAR_UNTIL: return mk(n->flag ? PSL_UNTIL_STRONG : PSL_UNTIL, l(false), r(false));
      case SUGAR_UNTIL_OVERLAP: return mk(n->flag ? PSL_UNTIL_STRONG_INCL : PSL_UNTIL_INCL, l(false), r(false));
      case SUGAR_ALWAYS_SERE: return mk(PSL_ALWAYS, l(true));
      case SUGAR_NEVER_SERE: return mk(PSL_NEVER, l(true));
      case SUGAR_EVENTUALLY_SERE: return mk(PSL_EVENTUALLY_STRONG, l(true));
      case SUGAR_SUFFIX_IMPLICATION: return mk(PSL_SUFFIX_OVERLAP, mk(COLON, l(true), r(false)), mk(NOT));
      case SUGAR_SERE_IMPLIES_OVERLAP: return mk(PSL_SUFFIX_OVERLAP, mk(COLON, l(true), r(true)), mk(NOT));
      case SUGAR_SERE_IMPLIES_NEXT: return mk(PSL_SUFFIX_NONOVERLAP, mk(COLON, l(true), r(true)), mk(NOT));
      case SUGAR_CONCAT: return mk(PSL_SERECONCAT, l(true), r(true));
      case SUGAR_FUSION: return mk(PSL_SEREFUSION, l(true), r(true));
      case SUGAR_SERE_OR: return compound(OR);
      case SUGAR_SERE_AND: return compound(AND);
      case SUGAR_SERE_AND_LENGTH: return compound(PSL_2AMPERSAND);
      case SUGAR_PLUS: return mk(PSL_SEREREPEATED, mk(PSL_PLUS, l(true)));
      case SUGAR_STAR: return mk(PSL_SEREREPEATED, mk(PSL_STAR, l(true)), count(n->low, n->high));
      case SUGAR_GOTO:
      case SUGAR_NONCONSECUTIVE:
        return mk(PSL_SEREREPEATED, mk(n->kind == SUGAR_GOTO ? PSL_STARMINUSGT : PSL_STAREQ, car(l(true))),
                  count(n->low, n->high));
      default: ADD_FAILURE() << "no PSL form for kind " << n->kind; return mk(TRUEEXP);
    }
  }

  // Atom values of a word, in the order of the compiled automaton's names.
  std::vector<unsigned> values(const sugar_eval::Compiled& c, const Lasso& L)
  {
    std::vector<unsigned> v;
    for (const std::string& name : c.atom_names) {
      const unsigned bit = name == "a" ? 1 : name == "b" ? 2 : name == "c" ? 4 : 0;
      EXPECT_NE(bit, 0u) << "unknown atom " << name;
      unsigned bits = 0;
      for (unsigned i = 0; i < L.n(); ++i) bits |= (L.w[i] & bit ? 1u : 0u) << i;
      v.push_back(bits);
    }
    return v;
  }
  // The tree as kind(operands)[low,high]/flag.
  static std::string show(const SugarFormulaNode* n)
  {
    if (n == nullptr) return "-";
    if (n->kind == SUGAR_ATOM) return (const char*)n->left;
    std::string s = std::to_string(n->kind) + "(" + show((const SugarFormulaNode*)n->left);
    if (n->right != nullptr) s += ", " + show((const SugarFormulaNode*)n->right);
    return s + ")[" + std::to_string(n->low) + "," + std::to_string(n->high) + "]/" + std::to_string(n->flag);
  }
  static std::string word(const Lasso& L)
  {
    std::string s;
    for (unsigned x : L.w) s += std::to_string(x) + " ";
    return s + "loop " + std::to_string(L.loop);
  }

  // The automata of f and of its negation against the evaluator on every
  // lasso word: one failure reported, the number of checks added.
  void expect_exact_words(const SugarFormulaNode* f, long* checks)
  {
    node_ptr p = to_psl(f, false);
    Sugar_Automaton_ptr g = Sugar_AutomatonGenerate(t.env, f);
    Sugar_Automaton_ptr n = SugarAutomatonNot(t.env, f);
    const sugar_eval::Compiled cg(g), cn(n);
    bool failed = false;
    for_each_lasso([&](const Lasso& L) {
      if (failed) return;
      const bool want = psl(p, L, 0);
      const bool got_g = cg.accepts_lasso(L.n(), L.loop, values(cg, L));
      const bool got_n = cn.accepts_lasso(L.n(), L.loop, values(cn, L));
      *checks += 2;
      if (got_g != want || got_n == want) {
        ADD_FAILURE() << show(f) << "\n  word " << word(L) << ": holds " << want << ", automaton " << got_g
                      << ", negation automaton " << got_n << "\n" << sugar_eval::dump(got_g != want ? g : n);
        failed = true;
      }
    });
    Sugar_AutomatonFree(g);
    Sugar_AutomatonFree(n);
  }
};

// A suffix implication whose consequent is false from its start: a match
// of the premise refutes the property (the matched arcs once stayed and
// the automaton accepted every word).
TEST_F(SugarFormula, SuffixImplicationOfAFalseConsequent)
{
  auto never = [&] { return node(SUGAR_ALWAYS, node(SUGAR_AND, atom(2, 1), node(SUGAR_NOT, atom(2, 1)))); };
  auto b = [&] { return atom(1, 0); };
  auto goto0 = [&] { return node(SUGAR_GOTO, atom(2, 0), nullptr, 0, 0); };
  const SugarFormulaNode* cases[] = {
      node(SUGAR_SUFFIX_IMPLICATION, b(), never()),
      node(SUGAR_SUFFIX_IMPLICATION, node(SUGAR_SERE_AND, goto0(), b()), never()),
      node(SUGAR_SUFFIX_IMPLICATION, node(SUGAR_CONCAT, b(), b()), node(SUGAR_AND, atom(0, 1), node(SUGAR_NOT, atom(0, 1)))),
  };
  long checks = 0;
  for (const SugarFormulaNode* f : cases) expect_exact_words(f, &checks);
}

// A pruned b[*0:1] has the size of a one-letter atom (two locations, one
// arc, one symbol) but also matches the empty word; its union and
// intersection with an atom once took the one-letter shortcut, and
// never {b[*0:1] && b} rejected the word where b never holds.
TEST_F(SugarFormula, RepetitionsOfTheSizeOfAnAtom)
{
  auto b01 = [&] { return node(SUGAR_STAR, atom(1, 0), nullptr, 0, 1); };
  const SugarFormulaNode* cases[] = {
      node(SUGAR_NEVER_SERE, node(SUGAR_SERE_AND_LENGTH, b01(), atom(1, 0))),
      node(SUGAR_NEVER_SERE, node(SUGAR_SERE_OR, b01(), atom(2, 0))),
      node(SUGAR_SERE_IMPLIES_OVERLAP, node(SUGAR_SERE_OR, b01(), atom(2, 0)), atom(0, 0), -1, -1, 1),
  };
  long checks = 0;
  for (const SugarFormulaNode* f : cases) expect_exact_words(f, &checks);
}

TEST_F(SugarFormula, AutomataAcceptExactlyTheWordsOfTheFormula)
{
  long checks = 0;
  const int rounds = zelk_test::campaign_rounds(8, 300);
  for (int round = 0; round < rounds && !HasFailure(); ++round) {
    pool.clear();
    expect_exact_words(prop(1 + round % 3), &checks);
  }
  RecordProperty("checks", std::to_string(checks));
}

// always {r} (weak), the weak forms of the SERE implications and the third
// form of the overlapping one (its consequent closed only where it cannot
// go on): the automata of the formula and of its negation split every word
// between them, and every word of the strong form is a word of a weak one.
TEST_F(SugarFormula, WeakFormsAreComplementedAndWeakerThanTheStrongForms)
{
  long checks = 0;
  const int rounds = zelk_test::campaign_rounds(15, 240);
  for (int round = 0; round < rounds && !HasFailure(); ++round) {
    pool.clear();
    SugarFormulaNode* f = nullptr;
    node_ptr strong = nullptr;
    switch (round % 4) {
      case 0: f = node(SUGAR_ALWAYS_SERE, sere(2)); break;
      case 1: f = node(SUGAR_SERE_IMPLIES_OVERLAP, sere(2), sere(1), -1, -1, 0); break;
      case 2: f = node(SUGAR_SERE_IMPLIES_NEXT, sere(2), sere(1), -1, -1, 0); break;
      default: f = node(SUGAR_SERE_IMPLIES_OVERLAP, sere(2), sere(1), -1, -1, 2); break;
    }
    strong = to_psl(f, false);
    Sugar_Automaton_ptr g = Sugar_AutomatonGenerate(t.env, f);
    Sugar_Automaton_ptr n = SugarAutomatonNot(t.env, f);
    const sugar_eval::Compiled cg(g), cn(n);
    bool failed = false;
    for_each_lasso([&](const Lasso& L) {
      if (failed) return;
      const bool got_g = cg.accepts_lasso(L.n(), L.loop, values(cg, L));
      const bool got_n = cn.accepts_lasso(L.n(), L.loop, values(cn, L));
      const bool holds_strong = psl(strong, L, 0);
      ++checks;
      if (got_g == got_n || (f->flag == 0 && holds_strong && !got_g)) {
        ADD_FAILURE() << show(f) << "\n  word " << word(L) << ": automaton "
                      << got_g << ", negation automaton " << got_n << ", strong form " << holds_strong;
        failed = true;
      }
    });
    Sugar_AutomatonFree(g);
    Sugar_AutomatonFree(n);
  }
  RecordProperty("checks", std::to_string(checks));
}

TEST_F(SugarFormula, FixedCases)
{
  EXPECT_EQ(Sugar_AutomatonGenerate(t.env, nullptr), nullptr);
  EXPECT_EQ(SugarAutomatonNot(t.env, nullptr), nullptr);

  // An atom with the loop flag is returned as built, its self-loop kept.
  Sugar_Automaton_ptr a = Sugar_AutomatonGenerate(t.env, atom(0, 1));
  ASSERT_EQ(a->accepting.size(), 1u);
  bool loop = false;
  for (SugarAutomatonEdge* e : a->accepting[0]->out_edges)
    loop = loop || (e->destinations.size() == 1 && e->destinations.front() == a->accepting[0]);
  EXPECT_TRUE(loop) << sugar_eval::dump(a);
  EXPECT_EQ(a->nodes.size(), 2u);
  Sugar_AutomatonFree(a);

  // Finite words (letters: bit 0 is a) of SERE-like formulas.
  struct Case {
    const char* what;
    SugarFormulaNode* f;
    std::vector<std::vector<unsigned>> accepted, rejected;
  };
  const std::vector<Case> cases = {
      {"weak next of a", node(SUGAR_NEXT, atom(0, 0), nullptr, -1, -1, 0), {{}, {0, 1}, {1, 1}}, {{0}, {1, 0}}},
      {"strong next of a", node(SUGAR_NEXT, atom(0, 0), nullptr, -1, -1, 1), {{0, 1}}, {{}, {0}, {1, 0}}},
      {"next 0 of a", node(SUGAR_NEXT, atom(0, 0), nullptr, 0, -1, 1), {{1}}, {{0}, {}}},
      {"a[*2..3]", node(SUGAR_STAR, atom(0, 0), nullptr, 2, 3), {{1, 1}, {1, 1, 1}}, {{1}, {1, 1, 1, 1}, {1, 0}}},
      {"a[*0]", node(SUGAR_STAR, atom(0, 0), nullptr, 0, -1), {{}}, {{1}}},
      {"a[->0]", node(SUGAR_GOTO, atom(0, 0), nullptr, 0, -1), {{}}, {{1}, {0}}},
      {"a[=0]", node(SUGAR_NONCONSECUTIVE, atom(0, 0), nullptr, 0, -1), {{}, {0, 0}}, {{1}, {0, 1}}},
      {"a[->2..inf]", node(SUGAR_GOTO, atom(0, 0), nullptr, 2, SUGAR_INFINITY), {{1, 0, 1}, {1, 1, 0, 1}},
       {{1}, {1, 1, 0}}},
      {"a[=1..2]", node(SUGAR_NONCONSECUTIVE, atom(0, 0), nullptr, 1, 2), {{1}, {1, 0}, {0, 1, 1, 0}},
       {{0}, {1, 1, 1}}},
      {"a[*0..0]", node(SUGAR_STAR, atom(0, 0), nullptr, 0, 0), {{}}, {{1}}},
      {"a[*2..2]", node(SUGAR_STAR, atom(0, 0), nullptr, 2, 2), {{1, 1}}, {{1}, {1, 1, 1}}},
      {"{a;b}[*0..1]", node(SUGAR_STAR, node(SUGAR_CONCAT, atom(0, 0), atom(1, 0)), nullptr, 0, 1), {{}, {1, 2}},
       {{1}, {1, 2, 1}}},
      {"{a;b}[*1..2]", node(SUGAR_STAR, node(SUGAR_CONCAT, atom(0, 0), atom(1, 0)), nullptr, 1, 2),
       {{1, 2}, {1, 2, 1, 2}}, {{1, 2, 1}, {}}},
      {"a[->0..inf]", node(SUGAR_GOTO, atom(0, 0), nullptr, 0, SUGAR_INFINITY), {{}, {0, 1}, {1, 1}}, {{0}, {1, 0}}},
      {"a[->0..0]", node(SUGAR_GOTO, atom(0, 0), nullptr, 0, 0), {{}}, {{1}, {0, 1}}},
      {"a[->2..2]", node(SUGAR_GOTO, atom(0, 0), nullptr, 2, 2), {{1, 1}, {0, 1, 0, 1}}, {{1, 1, 1}, {1}}},
      {"a[->1..2]", node(SUGAR_GOTO, atom(0, 0), nullptr, 1, 2), {{1}, {0, 1, 1}}, {{1, 1, 1}, {1, 0}}},
  };
  for (const Case& c : cases) {
    Sugar_Automaton_ptr g = Sugar_AutomatonGenerate(t.env, c.f);
    for (const auto& w : c.accepted) EXPECT_TRUE(sugar_eval::accepts_finite(g, w)) << c.what << " length " << w.size();
    for (const auto& w : c.rejected) EXPECT_FALSE(sugar_eval::accepts_finite(g, w)) << c.what << " length " << w.size();
    Sugar_AutomatonFree(g);
  }
}

TEST_F(SugarFormula, DroppedOperatorsAndOddFlagsAreReported)
{
  // within is dropped: its automaton is the left operand's, told once.
  Sugar_Automaton_ptr g = Sugar_AutomatonGenerate(t.env, node(SUGAR_WITHIN, atom(0, 1), atom(1, 1)));
  EXPECT_EQ(t.take_out(), "Construct 'within' not implemented yet! IGNORED!\n");
  EXPECT_TRUE(sugar_eval::accepts_lasso(g, {1}, 0));
  EXPECT_FALSE(sugar_eval::accepts_lasso(g, {2}, 0));
  Sugar_AutomatonFree(g);
  g = Sugar_AutomatonGenerate(t.env, node(SUGAR_BEFORE_OVERLAP, atom(0, 1), atom(1, 1)));
  EXPECT_EQ(t.take_out(), "Construct 'before_' not implemented yet! IGNORED!\n");
  Sugar_AutomatonFree(g);
  // An unknown strength of a SERE implication is read as strong.
  SugarFormulaNode* odd = node(SUGAR_SERE_IMPLIES_NEXT, atom(0, 0), atom(1, 0), -1, -1, 5);
  SugarFormulaNode* strong = node(SUGAR_SERE_IMPLIES_NEXT, atom(0, 0), atom(1, 0), -1, -1, 1);
  t.take_out();
  Sugar_Automaton_ptr x = Sugar_AutomatonGenerate(t.env, odd);
  EXPECT_EQ(t.take_out().rfind("Operator |=> : wrong Strongflag, using strong version\n", 0), 0u);
  Sugar_Automaton_ptr y = Sugar_AutomatonGenerate(t.env, strong);
  for_each_lasso([&](const Lasso& L) {
    EXPECT_EQ(sugar_eval::accepts_lasso(x, L.w, L.loop), sugar_eval::accepts_lasso(y, L.w, L.loop)) << word(L);
  });
  Sugar_AutomatonFree(x);
  Sugar_AutomatonFree(y);
  // Operands are translated left to right: A, B, then the negations of a and
  // b (iff), so the messages come in that order.
  const std::string before = "Construct 'before' not implemented yet! IGNORED!\n";
  const std::string before_ = "Construct 'before_' not implemented yet! IGNORED!\n";
  SugarFormulaNode* iff = node(SUGAR_IFF, node(SUGAR_BEFORE, atom(0, 1), atom(1, 1)),
                               node(SUGAR_BEFORE_OVERLAP, atom(0, 1), atom(1, 1)));
  t.take_out();
  Sugar_AutomatonFree(Sugar_AutomatonGenerate(t.env, iff));
  EXPECT_EQ(t.take_out(), before + before_ + before + before_);
  Sugar_AutomatonFree(SugarAutomatonNot(t.env, iff));
  EXPECT_EQ(t.take_out(), before + before_ + before + before_);
}

TEST_F(SugarFormula, UnassignedKindsStopTheProgram)
{
  for (int kind : {14, 21, 26, 39}) {
    SugarFormulaNode* f = node(kind, atom(0, 1), atom(1, 1));
    EXPECT_EXIT(Sugar_AutomatonGenerate(t.env, f), ::testing::ExitedWithCode(1), "Unexpected type") << kind;
    EXPECT_EXIT(SugarAutomatonNot(t.env, f), ::testing::ExitedWithCode(1), "Unexpected type") << kind;
  }
  EXPECT_EXIT(SugarAutomatonNot(t.env, node(SUGAR_WITHIN, atom(0, 1), atom(1, 1))), ::testing::ExitedWithCode(1),
              "Unexpected type");
}

}  // namespace

// PSL properties to automata: the automaton of a property accepts exactly
// the lasso words on which the property holds, and the automaton of its
// negation exactly the others; SERE automata accept exactly the finite
// words the SERE matches. Random formulas over three atoms are checked
// against a direct evaluator of PSL on every lasso word of length 1 to 4.
#include "kavri/core/sugar/sugarNNF.h"
#include "kavri/core/sugar/sugarPrint.h"
#include "kavri/core/sugar/sugarSFTS.h"
#include "kavri/core/sugar/sugarSONF.h"
#include "kavri/core/sugar/sugarSMV.h"
#include "kavri/core/sugar/sugarSere.h"
#include "kavri/core/sugar/sugarSereRewrite.h"
#include "kavri/core/sugar/sugarNormalize.h"
#include "kavri/core/sugar/sugarSuffix.h"
#include "kavri/core/sugar/sugarTarvo.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/TarvoEnv.h"

#include <gtest/gtest.h>
#include "campaign.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sugar_eval.h"
#include "psl_oracle.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/mc/model_env.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/node/pkg_test_env.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/node/psl/pslNode.h"
#include "tarvo/core/utils/symbols.h"

namespace {

using psl_oracle::Lasso;
using psl_oracle::K;
using psl_oracle::Lengths;

class SugarTarvo : public psl_oracle::PslOracle {};


TEST_F(SugarTarvo, PropertyAutomataAcceptExactlyTheWordsOfTheProperty)
{
  int formulas = 0;
  long checks = 0;
  const int rounds = zelk_test::campaign_rounds(10, 300);
  for (int round = 0; round < rounds; ++round) {
    node_ptr p = gen(1 + round % 3);
    register_atoms(p);
    Sugar_Automaton_ptr g = Sugar_TarvoAutomatonGenerate(t.env, p);
    Sugar_Automaton_ptr n = SugarTarvoAutomatonNot(t.env, p);
    const sugar_eval::Compiled cg(g), cn(n);
    ++formulas;
    bool failed = false;
    // Atom values per word: bit i when the atom holds at position i.
    auto values = [&](const sugar_eval::Compiled& c, const Lasso& L) {
      std::vector<unsigned> v;
      for (const std::string& name : c.atom_names) {
        unsigned bits = 0;
        auto it = atoms.find(name);
        if (it == atoms.end()) {
          ADD_FAILURE() << "unknown atom " << name;
          return v;
        }
        for (unsigned i = 0; i < L.n(); ++i) bits |= (unsigned)boolean(it->second, L, i) << i;
        v.push_back(bits);
      }
      return v;
    };
    for_each_lasso([&](const Lasso& L) {
      if (failed) return;
      const bool want = psl(p, L, 0);
      const bool got_g = cg.accepts_lasso(L.n(), L.loop, values(cg, L));
      const bool got_n = cn.accepts_lasso(L.n(), L.loop, values(cn, L));
      checks += 2;
      if (got_g != want || got_n == want) {
        std::string word;
        for (unsigned x : L.w) word += std::to_string(x) + " ";
        ADD_FAILURE() << text(p) << "\n  word " << word << "loop " << L.loop << ": holds " << want
                      << ", automaton " << got_g << ", negation automaton " << got_n;
        failed = true;
      }
    });
    Sugar_AutomatonFree(g);
    Sugar_AutomatonFree(n);
    if (failed) break;
  }
  EXPECT_EQ(formulas, rounds);
  RecordProperty("checks", std::to_string(checks));
}

TEST_F(SugarTarvo, SereAutomataAcceptExactlyTheMatchedWords)
{
  for (int round = 0; round < 300; ++round) {
    node_ptr r = sere_gen(1 + round % 3);
    register_atoms(r);
    Sugar_Automaton_ptr s = SugarTarvoAutomatonSere(t.env, r);
    bool failed = false;
    // A finite word w is matched when the lasso w;w... has a match of
    // length |w| from 0.
    for (unsigned len = 0; len <= 4 && !failed; ++len)
      for (unsigned code = 0; code < (1u << (3 * len)) && !failed; ++code) {
        Lasso L;
        new_word();
        L.w.assign(len == 0 ? 1 : len, 0);
        for (unsigned k = 0; k < len; ++k) L.w[k] = (code >> (3 * k)) & 7;
        const bool want = (sere(r, L, 0) >> len) & 1;
        sugar_eval::AtomFn atom = [&](const char* name, unsigned i) { return boolean(atoms.at(name), L, i); };
        if (sugar_eval::accepts_finite(s, len, atom) != want) {
          std::string word;
          for (unsigned k = 0; k < len; ++k) word += std::to_string(L.w[k]) + " ";
          ADD_FAILURE() << text(r) << "\n  word " << word << ": matched " << want;
          failed = true;
        }
      }
    Sugar_AutomatonFree(s);
    if (failed) break;
  }
}

// The bounds of the goto and non-consecutive repetitions where the
// repetition of gotos alone matches the wrong words: a zero count is no
// occurrence of b (not one), b[->lo:inf] may end on the lo-th b, and a
// range from 0 matches the words with no b at all. Each SERE is compared
// with the matcher on every word of up to four letters.
TEST_F(SugarTarvo, GotoAndNonConsecutiveRepetitionBounds)
{
  node_ptr b = t.atom("b");
  auto rep = [&](int kind, node_ptr count) { return mk(PSL_SEREREPEATED, mk(kind, b), count); };
  const struct {
    const char* name;
    node_ptr sere;
  } cases[] = {
      {"b[=0]", rep(PSL_STAREQ, t.num(0))},
      {"b[->0]", rep(PSL_STARMINUSGT, t.num(0))},
      {"b[->2:inf]", rep(PSL_STARMINUSGT, range(2, -1))},
      {"b[=2:inf]", rep(PSL_STAREQ, range(2, -1))},
      {"b[=0:2]", rep(PSL_STAREQ, range(0, 2))},
      {"b[->0:2]", rep(PSL_STARMINUSGT, range(0, 2))},
      {"b[->2:3]", rep(PSL_STARMINUSGT, range(2, 3))},
  };
  for (const auto& c : cases) {
    register_atoms(c.sere);
    Sugar_Automaton_ptr s = SugarTarvoAutomatonSere(t.env, c.sere);
    std::string wrong;
    for (unsigned len = 0; len <= 4 && wrong.empty(); ++len)
      for (unsigned code = 0; code < (1u << (3 * len)) && wrong.empty(); ++code) {
        Lasso L;
        new_word();
        L.w.assign(len == 0 ? 1 : len, 0);
        for (unsigned k = 0; k < len; ++k) L.w[k] = (code >> (3 * k)) & 7;
        const bool want = (sere(c.sere, L, 0) >> len) & 1;
        sugar_eval::AtomFn atom = [&](const char* name, unsigned i) { return boolean(atoms.at(name), L, i); };
        if (sugar_eval::accepts_finite(s, len, atom) != want) {
          for (unsigned k = 0; k < len; ++k) wrong += std::to_string(L.w[k]) + " ";
          wrong += want ? "(matched)" : "(not matched)";
        }
      }
    EXPECT_EQ(wrong, "") << c.name;
    Sugar_AutomatonFree(s);
  }
}

// An abort over a SERE whose repetition counts are too large to measure is
// refused, saying what to write instead.
TEST_F(SugarTarvo, AbortOverAHugeRepetitionIsRefused)
{
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(t.env, ENV_NODE_MGR);
  node_ptr huge = mk(PSL_SEREREPEATED, mk(PSL_STAR, br(t.atom("a"))), t.num(5000));
  auto some = [&](node_ptr r) { return mk(OP_GLOBAL, mk(PSL_SUFFIX_DIAMOND, mk(COLON, r, t.atom("b")), mk(NOT))); };
  node_ptr p = mk(PSL_ABORT, some(huge), t.atom("c"));
  EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(t.env), [&] { PslNNF_write_out(nodes, p); }));
  EXPECT_EQ(t.take_err(), "PslNNF: abort over a SERE whose repetition counts make more than 4096 states to measure "
                          "is not supported; write the SERE with smaller counts\n");
  node_ptr small = mk(PSL_SEREREPEATED, mk(PSL_STAR, br(t.atom("a"))), t.num(50));
  node_ptr q = mk(PSL_ABORT, some(small), t.atom("c"));
  EXPECT_TRUE(ErrorMgr_protect(ErrorMgr_of(t.env), [&] { PslNNF(nodes, PslNNF_write_out(nodes, q)); })) << t.take_err();
}

// The negation normal form keeps the words of a property: random
// properties and their negations, on every short lasso word. Negations of
// operators without a dual here are refused (counted, not judged).
TEST_F(SugarTarvo, NegationNormalFormKeepsTheWords)
{
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(t.env, ENV_NODE_MGR);
  int judged = 0, refused = 0;
  long checks = 0;
  const int rounds = zelk_test::campaign_rounds(35, 400);
  for (int round = 0; round < rounds; ++round) {
    node_ptr p = gen(1 + round % 3);
    if (round % 2) p = mk(NOT, p);
    register_atoms(p);
    node_ptr n = nullptr;
    if (!ErrorMgr_protect(ErrorMgr_of(t.env), [&] { n = PslNNF(nodes, p); })) {
      ++refused;
      continue;
    }
    ++judged;
    // No negation above a temporal or suffix operator is left.
    std::function<void(node_ptr)> check = [&](node_ptr e) {
      if (e == nullptr || node_get_type(e) == NUMBER || node_get_type(e) == ATOM) return;
      if (node_get_type(e) == NOT && car(e) != nullptr) {
        const int op = node_get_type(car(e));
        EXPECT_TRUE(op == ATOM || op == DOT || op == TRUEEXP || op == FALSEEXP || op == EQUAL || op == NOTEQUAL ||
                    op == ARRAY || op == BIT)
            << text(p) << " -> " << text(n);
        return;
      }
      check(car(e));
      check(cdr(e));
    };
    check(n);
    bool failed = false;
    for_each_lasso([&](const Lasso& L) {
      if (failed) return;
      ++checks;
      if (psl(p, L, 0) != psl(n, L, 0)) {
        std::string word;
        for (unsigned x : L.w) word += std::to_string(x) + " ";
        ADD_FAILURE() << text(p) << "\n  nnf " << text(n) << "\n  word " << word << "loop " << L.loop;
        failed = true;
      }
    });
    if (failed) break;
  }
  EXPECT_GT(judged, 300 * rounds / 400);
  RecordProperty("judged", std::to_string(judged));
  RecordProperty("refused", std::to_string(refused));
  RecordProperty("checks", std::to_string(checks));
}

// Whether psl_sere_compute_length answers for r rather than stopping the
// program: chains of letters, zero counts and uncounted stars, compounds,
// where a chain measures both its parts, also after one of no fixed length.
int measured_length(node_ptr r, bool* ok)
{
  while (r != nullptr && node_get_type(r) == PSL_SEREBRACKETS && !psl_node_sere_is_trans_propositional(r)) r = car(r);
  if (r == nullptr || psl_node_sere_is_trans_propositional(r) || PslNode_is_propositional(r)) return 1;
  const int op = node_get_type(r);
  if (op == PSL_SEREREPEATED && psl_node_sere_is_star_count_zero(r)) return 0;
  if (op == PSL_SEREREPEATED && psl_node_sere_is_star(r) && cdr(r) == nullptr) return -1;
  if (op == PSL_SERECOMPOUND) return -1;
  if (op != PSL_SERECONCAT && op != PSL_SEREFUSION) {
    *ok = false;
    return -1;
  }
  const int l1 = measured_length(car(r), ok);
  const int l2 = measured_length(cdr(r), ok);
  if (!*ok || l1 < 0) return -1;
  return *ok && l2 >= 0 ? l1 + l2 - (op == PSL_SEREFUSION) : -1;
}
bool measured(node_ptr r)
{
  bool ok = true;
  measured_length(r, &ok);
  return ok;
}

// The SERE utilities against the matcher: the emptiness test is the empty
// match, a fixed length is the length of every match, and expanding counted
// stars keeps every match, on random SEREs and every short lasso word.
TEST_F(SugarTarvo, SereUtilitiesAgreeWithTheMatcher)
{
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(t.env, ENV_NODE_MGR);
  int fixed = 0;
  const int rounds = zelk_test::campaign_rounds(35, 300);
  for (int round = 0; round < rounds; ++round) {
    node_ptr r = sere_gen(1 + round % 3);
    register_atoms(r);
    const bool empty = psl_sere_contain_empty(r);
    // The length is only asked of the shapes it measures: any other one
    // ends the program.
    const int length = measured(r) ? psl_sere_compute_length(t.env, r) : -2;
    fixed += length >= 0;
    node_ptr x = psl_node_sere_remove_star_count(nodes, r);
    bool failed = false;
    for_each_lasso([&](const Lasso& L) {
      if (failed) return;
      const Lengths m = sere(r, L, 0);
      if ((m & 1) != (empty ? 1u : 0u)) {
        ADD_FAILURE() << text(r) << ": empty " << empty;
        failed = true;
      }
      if (length >= 0 && (m & ~(1ull << length)) != 0) {
        ADD_FAILURE() << text(r) << ": length " << length;
        failed = true;
      }
      if (sere(x, L, 0) != m) {
        ADD_FAILURE() << text(r) << " expanded " << text(x);
        failed = true;
      }
    });
    if (failed) break;
  }
  RecordProperty("fixed_lengths", std::to_string(fixed));
}

// The SERE rewriting keeps every match: random SEREs against the matcher
// on every short lasso word (all match lengths from position 0).
TEST_F(SugarTarvo, SereRewritingKeepsTheMatches)
{
  node_ptr a = br(t.atom("a")), b = br(t.atom("b")), c = br(t.atom("c")), T = br(mk(TRUEEXP));
  auto cat = [&](node_ptr x, node_ptr y) { return mk(PSL_SERECONCAT, x, y); };
  auto fuse = [&](node_ptr x, node_ptr y) { return mk(PSL_SEREFUSION, x, y); };
  auto rep = [&](int kind, node_ptr x, node_ptr n = nullptr) { return mk(PSL_SEREREPEATED, mk(kind, x), n); };
  auto both = [&](int op, node_ptr x, node_ptr y) { return br(mk(PSL_SERECOMPOUND, mk(op, x, y))); };
  // SEREs on which a plain reading of the rules would add or lose words:
  // a one-letter SERE against a SERE that may match the empty word or
  // cannot, goto and non-consecutive counts, regrouped chains whose middle
  // part matches the empty word, fusions after a Boolean star, a zero
  // count, a repeated SERE of no fixed length, and a Boolean star fused
  // ahead of a SERE against a fusion whose rest is a repetition.
  const std::vector<node_ptr> fixed = {
      both(AND, a, cat(rep(PSL_STAR, b), rep(PSL_STAR, c))),
      both(AND, a, rep(PSL_PLUS, b)),
      both(PSL_2AMPERSAND, rep(PSL_STAR, a), rep(PSL_PLUS, cat(b, c))),
      both(PSL_2AMPERSAND, rep(PSL_STAR, a), rep(PSL_PLUS, b)),
      both(PSL_2AMPERSAND, a, rep(PSL_STARMINUSGT, t.atom("b"), t.num(2))),
      both(PSL_2AMPERSAND, a, rep(PSL_STAREQ, t.atom("b"), t.num(2))),
      both(PSL_2AMPERSAND, fuse(cat(a, rep(PSL_STAR, c)), b), cat(a, rep(PSL_STAR, T))),
      both(PSL_2AMPERSAND, fuse(rep(PSL_STAR, a), b), fuse(c, b)),
      both(PSL_2AMPERSAND, fuse(rep(PSL_STAR, a), b), fuse(c, rep(PSL_PLUS, br(t.atom("d"))))),
      both(AND, fuse(a, rep(PSL_STAR, c)), fuse(T, b)),
      both(PSL_2AMPERSAND, rep(PSL_STAR, a, t.num(0)), rep(PSL_STAR, b)),
      both(PSL_2AMPERSAND, rep(PSL_STAR, rep(PSL_PLUS, a)), rep(PSL_STAR, cat(b, c))),
      both(OR, fuse(cat(a, rep(PSL_STAR, b)), c), cat(a, c)),
      // Chains whose end element sits under another operator than the
      // rest's: regrouping them would let a star match the empty word.
      both(AND, b, cat(fuse(a, rep(PSL_STAR, c)), c)),
      both(PSL_2AMPERSAND, cat(a, fuse(rep(PSL_STAR, c), b)), fuse(a, b)),
  };
  int intersection_free = 0;
  const int rounds = zelk_test::campaign_rounds(40, 400);
  for (int round = 0; round < rounds + (int)fixed.size(); ++round) {
    node_ptr r = round < (int)fixed.size() ? fixed[round] : sere_gen(1 + round % 3);
    register_atoms(r);
    node_ptr x = PSL_rewrite_sere(t.env, r);
    std::function<bool(node_ptr)> has_and = [&](node_ptr e) {
      if (e == nullptr || node_get_type(e) == NUMBER || node_get_type(e) == ATOM) return false;
      if (node_get_type(e) == PSL_SERECOMPOUND && node_get_type(car(e)) != OR) return true;
      return has_and(car(e)) || has_and(cdr(e));
    };
    intersection_free += !has_and(x);
    bool failed = false;
    for_each_lasso([&](const Lasso& L) {
      if (failed) return;
      if (sere(x, L, 0) != sere(r, L, 0)) {
        std::string word;
        for (unsigned v : L.w) word += std::to_string(v) + " ";
        ADD_FAILURE() << text(r) << "\n  rewritten " << text(x) << "\n  word " << word << "loop " << L.loop;
        failed = true;
      }
    });
    if (failed) break;
  }
  RecordProperty("intersection_free", std::to_string(intersection_free));
}

// "|=>" as "|->" over a non-empty match of the premise followed by one
// letter.
node_ptr overlapping(PkgTestEnv& t, node_ptr e)
{
  if (e == nullptr || node_get_type(e) == NUMBER || node_get_type(e) == ATOM) return e;
  node_ptr l = overlapping(t, car(e)), r = overlapping(t, cdr(e));
  if (node_get_type(e) == PSL_SUFFIX_NONOVERLAP) {
    node_ptr T = t.find(PSL_SEREBRACKETS, t.find(TRUEEXP));
    node_ptr p = t.find(PSL_SERECONCAT, t.find(PSL_SEREFUSION, car(l), T), T);
    return t.find(PSL_SUFFIX_OVERLAP, t.find(COLON, p, cdr(l)), r);
  }
  return t.find(node_get_type(e), l, r);
}

// The negation normal form writes out the next family with ranges,
// next_event with counts and ranges, the before family and abort (in
// either polarity, nested too), keeping the words of random properties on
// every short lasso word.
TEST_F(SugarTarvo, WrittenOutOperatorsKeepTheWords)
{
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(t.env, ENV_NODE_MGR);
  extended = true;
  seed = 77;
  int judged = 0, with_abort = 0;
  std::function<bool(node_ptr, int)> has = [&](node_ptr e, int op) {
    if (e == nullptr || node_get_type(e) == NUMBER || node_get_type(e) == ATOM) return false;
    return node_get_type(e) == op || has(car(e), op) || has(cdr(e), op);
  };
  const int campaign_size = zelk_test::campaign_rounds(20, 700);
  for (int round = 0; round < campaign_size; ++round) {
    node_ptr p = gen(1 + round % 3);
    if (round % 2) p = mk(NOT, p);
    register_atoms(p);
    node_ptr n = nullptr;
    // On half the rounds as the Boolean-abstraction tableaux do: the operators
    // written out first (abort over |=> too), then |=> as |->.
    ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(t.env), [&] {
      n = PslNNF(nodes, round % 4 < 2 ? PslNNF_write_out(nodes, overlapping(t, p)) : overlapping(t, PslNNF_write_out(nodes, p)));
    })) << dump(p);
    ++judged;
    with_abort += has(p, PSL_ABORT);
    for (int op = PSL_NEXT_EVENT_A_STRONG; op <= PSL_BEFORE_INCL; ++op) {
      if (op == PSL_NEXT_STRONG || op == PSL_NEXT) continue;
      EXPECT_FALSE(has(n, op)) << dump(p) << " -> " << dump(n);
    }
    EXPECT_FALSE(has(n, PSL_ABORT)) << dump(n);
    bool failed = false;
    for_each_lasso([&](const Lasso& L) {
      if (failed) return;
      if (psl(p, L, 0) != psl(n, L, 0)) {
        std::string word;
        for (unsigned x : L.w) word += std::to_string(x) + " ";
        ADD_FAILURE() << dump(p) << "\n  nnf " << dump(n) << "\n  word " << word << "loop " << L.loop;
        failed = true;
      }
    });
    if (failed) break;
  }
  EXPECT_GT(with_abort, 100 * campaign_size / 700);
  printf("judged %d (%d with abort)\n", judged, with_abort);
}

// abort against its meaning on fixed cases (the evaluator's own reading of
// the ⊤ letters is checked here too): a cut at b makes every later
// obligation hold, unless a SERE must still match after the cut.
TEST_F(SugarTarvo, AbortCases)
{
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(t.env, ENV_NODE_MGR);
  node_ptr a = t.atom("a"), b = t.atom("b"), c = t.atom("c");
  node_ptr B = t.find(PSL_SEREBRACKETS, b);
  auto ab = [&](node_ptr f, node_ptr x) { return mk(PSL_ABORT, f, x); };
  auto suffix = [&](int op, node_ptr r, node_ptr f) { return mk(op, mk(COLON, r, f), mk(NOT)); };
  // {[*0] : b} matches nothing, even on ⊤ letters.
  node_ptr A = t.find(PSL_SEREBRACKETS, a);
  node_ptr nothing = mk(PSL_SEREFUSION, mk(PSL_SEREREPEATED, mk(PSL_STAR), t.num(0)), B);
  struct Case {
    node_ptr f;
    std::vector<unsigned> w;
    unsigned loop;
    bool holds;
  };
  const Case cases[] = {
      // always a, cut at the first c: a until c.
      {ab(mk(PSL_ALWAYS, a), c), {1, 1, 4, 0}, 3, true},
      {ab(mk(PSL_ALWAYS, a), c), {1, 0, 4}, 2, false},
      // eventually! a holds on ⊤ after the cut.
      {ab(mk(PSL_EVENTUALLY_STRONG, a), c), {0, 4}, 1, true},
      {ab(mk(PSL_EVENTUALLY_STRONG, a), c), {0, 0}, 0, false},
      // A SERE that matches nothing stays unmatched on ⊤; a match may end
      // on ⊤ after a real prefix.
      {ab(nothing, c), {4}, 0, false},
      {ab(mk(PSL_SERECONCAT, A, B), c), {1, 4}, 1, true},
      {ab(mk(PSL_SERECONCAT, A, B), c), {1, 0}, 1, false},
      {ab(suffix(PSL_SUFFIX_OVERLAP, A, mk(PSL_SERECONCAT, B, B)), c), {3, 4}, 1, true},
      {ab(suffix(PSL_SUFFIX_OVERLAP, A, mk(PSL_SERECONCAT, B, B)), c), {3, 0}, 1, false},
      // The negation reads the cut cycles as ⊥, where no Boolean holds.
      {mk(NOT, ab(mk(PSL_ALWAYS, a), c)), {1, 1, 4, 0}, 3, false},
      {mk(NOT, ab(mk(PSL_EVENTUALLY_STRONG, mk(NOT, a)), c)), {1, 1}, 0, true},
      {mk(NOT, ab(mk(PSL_EVENTUALLY_STRONG, mk(NOT, a)), c)), {1, 5}, 0, false},
      // Nested: the inner cut at b comes first.
      {ab(ab(mk(PSL_ALWAYS, a), b), c), {1, 2, 0}, 2, true},
      {ab(ab(mk(PSL_ALWAYS, a), b), c), {1, 0, 2}, 2, false},
  };
  for (const Case& k : cases) {
    Lasso L;
    L.w = k.w;
    L.loop = k.loop;
    new_word();
    EXPECT_EQ(psl(k.f, L, 0), k.holds) << dump(k.f);
    node_ptr n = nullptr;
    ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(t.env), [&] { n = PslNNF(nodes, PslNNF_write_out(nodes, k.f)); })) << dump(k.f);
    new_word();
    EXPECT_EQ(psl(n, L, 0), k.holds) << dump(k.f) << " -> " << dump(n);
  }
  // The forms that need the premise of a suffix implication read with ⊤
  // and ⊥ swapped, or an intersection split at the cut.
  node_ptr both = t.find(PSL_SEREBRACKETS, mk(PSL_SERECOMPOUND, mk(PSL_2AMPERSAND, B, mk(PSL_SERECONCAT, B, B))));
  node_ptr stars = t.find(PSL_SEREBRACKETS, mk(PSL_SERECOMPOUND, mk(PSL_2AMPERSAND, mk(PSL_SEREREPEATED, mk(PSL_STAR, B)),
                                                                   mk(PSL_SERECONCAT, B, B))));
  node_ptr ends = t.find(PSL_SEREBRACKETS, mk(PSL_SERECOMPOUND, mk(AND, mk(PSL_SERECONCAT, A, B), mk(PSL_SERECONCAT, A, mk(PSL_SERECONCAT, B, B)))));
  const Case more[] = {
      // Lengths 1 and 2 never meet, not even on ⊤ letters.
      {ab(mk(PSL_EVENTUALLY_STRONG, both), c), {4}, 0, false},
      // b then the cut: b ; ⊤ matches both b[*] and b ; b.
      {ab(mk(PSL_EVENTUALLY_STRONG, stars), c), {2, 4}, 1, true},
      {ab(mk(PSL_EVENTUALLY_STRONG, stars), c), {2, 0}, 1, false},
      // a, then b with the cut: the longer side of & runs into it.
      {ab(mk(PSL_EVENTUALLY_STRONG, ends), c), {1, 6}, 1, true},
      {ab(mk(PSL_EVENTUALLY_STRONG, ends), c), {1, 0}, 1, false},
      // {a ; b} && a[->0] matches nothing, even under a second cut.
      {ab(ab(mk(PSL_EVENTUALLY_STRONG, t.find(PSL_SEREBRACKETS, mk(PSL_SERECOMPOUND, mk(PSL_2AMPERSAND, mk(PSL_SERECONCAT, A, B),
                                                                                     mk(PSL_SEREREPEATED, mk(PSL_STARMINUSGT, a), t.num(0)))))),
             mk(NOT, b)),
          c),
       {4}, 0, false},
      // A negated suffix implication cut at once: its operand is read on
      // ⊥, where the premise {b} (read on ⊤) matches and a fails.
      {ab(mk(NOT, suffix(PSL_SUFFIX_OVERLAP, B, a)), c), {4}, 0, true},
      {ab(mk(NOT, suffix(PSL_SUFFIX_OVERLAP, B, a)), c), {3}, 0, false},
      {ab(mk(NOT, suffix(PSL_SUFFIX_OVERLAP, B, a)), c), {1, 4}, 1, false},
      // A consequence that fails on ⊤ letters: the cut at c leaves no
      // match of a ; b, so no obligation.
      {ab(suffix(PSL_SUFFIX_OVERLAP, mk(PSL_SERECONCAT, A, B), nothing), c), {3, 6}, 1, true},
      {ab(suffix(PSL_SUFFIX_OVERLAP, mk(PSL_SERECONCAT, A, B), nothing), c), {3, 2}, 1, false},
      // Nested, with a SERE under the inner abort.
      {ab(ab(mk(PSL_EVENTUALLY_STRONG, stars), a), c), {2, 1}, 1, true},
      {ab(mk(NOT, ab(mk(PSL_EVENTUALLY_STRONG, stars), a)), c), {2, 1}, 1, false},
  };
  for (const Case& k : more) {
    Lasso L;
    L.w = k.w;
    L.loop = k.loop;
    new_word();
    EXPECT_EQ(psl(k.f, L, 0), k.holds) << dump(k.f);
    node_ptr n = nullptr;
    ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(t.env), [&] { n = PslNNF(nodes, PslNNF_write_out(nodes, k.f)); })) << dump(k.f);
    new_word();
    EXPECT_EQ(psl(n, L, 0), k.holds) << dump(k.f) << " -> " << dump(n);
  }
}

// abort over the forms that need the swapped reading of suffix premises
// and intersections split at the cut (SERE properties with && and &,
// negated suffix implications, suffix implications with any consequence,
// nested aborts), in both polarities, on every short lasso word.
TEST_F(SugarTarvo, AbortOverIntersectionsAndSuffixImplications)
{
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(t.env, ENV_NODE_MGR);
  extended = true;
  seed = 909;
  std::function<bool(node_ptr, int)> has = [&](node_ptr e, int op) {
    if (e == nullptr || node_get_type(e) == NUMBER || node_get_type(e) == ATOM) return false;
    return node_get_type(e) == op || has(car(e), op) || has(cdr(e), op);
  };
  auto suffix = [&](int op, node_ptr r, node_ptr f) { return mk(op, mk(COLON, r, f), mk(NOT)); };
  auto compound_sere = [&]() {
    const int ops[] = {AND, PSL_2AMPERSAND};
    return br(mk(PSL_SERECOMPOUND, mk(ops[pick(2)], sere_gen(2), sere_gen(2))));
  };
  int judged = 0, intersections = 0, negated_suffix = 0, suffix_any = 0, nested = 0;
  const int rounds = zelk_test::campaign_rounds(2, 100);
  for (int round = 0; round < rounds && !HasFailure(); ++round) {
    node_ptr f = nullptr;
    switch (round % 5) {
      case 0: {
        const int ops[] = {PSL_EVENTUALLY_STRONG, PSL_ALWAYS, PSL_NEVER};
        f = mk(ops[pick(3)], compound_sere());
        break;
      }
      case 1: f = mk(NOT, suffix(pick(2) ? PSL_SUFFIX_OVERLAP : PSL_SUFFIX_NONOVERLAP, sere_gen(2), gen(1))); break;
      case 2: f = suffix(PSL_SUFFIX_OVERLAP, pick(2) ? compound_sere() : sere_gen(2), pick(2) ? sere_gen(2) : gen(2)); break;
      case 3: f = mk(PSL_ABORT, pick(2) ? gen(2) : mk(PSL_EVENTUALLY_STRONG, compound_sere()), boolean_gen()); break;
      default: f = mk(pick(2) ? PSL_UNTIL : PSL_UNTIL_STRONG, gen(1), suffix(PSL_SUFFIX_NONOVERLAP, compound_sere(), gen(1)));
    }
    node_ptr p = mk(PSL_ABORT, f, boolean_gen());
    if (pick(2)) p = mk(NOT, p);
    register_atoms(p);
    node_ptr n = nullptr;
    ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(t.env), [&] { n = PslNNF(nodes, PslNNF_write_out(nodes, overlapping(t, p))); }))
        << dump(p) << t.take_err();
    EXPECT_FALSE(has(n, PSL_ABORT)) << dump(n);
    ++judged;
    intersections += has(p, PSL_SERECOMPOUND);
    negated_suffix += round % 5 == 1;
    suffix_any += round % 5 == 2 || round % 5 == 4;
    nested += round % 5 == 3;
    for_each_lasso([&](const Lasso& L) {
      if (HasFailure()) return;
      if (psl(p, L, 0) != psl(n, L, 0)) {
        std::string word;
        for (unsigned x : L.w) word += std::to_string(x) + " ";
        ADD_FAILURE() << dump(p) << "\n  nnf " << dump(n) << "\n  word " << word << "loop " << L.loop;
      }
    });
  }
  printf("abort: judged %d (%d with compound SEREs, %d negated suffix implications, %d suffix implications, %d nested)\n",
         judged, intersections, negated_suffix, suffix_any, nested);
}

// Counts and ranges the written-out operators cannot take are refused:
// next_event needs a positive count, the next_event family a positive
// range, next_a and next_e a range of numbers with the low bound first.
// The operators the translations leave to the rewriting stages end the
// program, naming the operator code.
TEST_F(SugarTarvo, UnhandledOperatorsEndTheProgram)
{
  node_ptr a = t.atom("a"), b = t.atom("b");
  const std::pair<node_ptr, const char*> cases[] = {
      {mk(PSL_WITHIN, mk(COMMA, br(a), b), br(a)), "within_\\* \"1018\" operator not yet handled"},
      {mk(PSL_WHILENOT_STRONG, b, br(a)), "whilenot_\\* \"1021\" operator not yet handled"},
      {mk(PSL_NEXT_EVENT, a, mk(COLON, nullptr, b)), "next_\\* \"1030\" operator not yet handled"},
      {mk(PSL_REPLPROP, mk(PSL_FORALL, t.atom("i"), mk(SETIN, nullptr, mk(BOOLEAN))), b), "Unexpected \"forall\" construct"},
  };
  // The messages go to the error stream: stderr inside the dying child.
  auto on_stderr = [&] {
    StreamMgr_set_error_stream((StreamMgr_ptr)TarvoEnv_get_value(t.env, ENV_STREAM_MANAGER), stderr);
  };
  for (const auto& [p, message] : cases) {
    EXPECT_EXIT((on_stderr(), Sugar_TarvoAutomatonGenerate(t.env, p)), ::testing::ExitedWithCode(4), message) << message;
    EXPECT_EXIT((on_stderr(), SugarTarvoAutomatonNot(t.env, p)), ::testing::ExitedWithCode(4), message);
  }
}

TEST_F(SugarTarvo, WrittenOutOperatorsRefuseBadCounts)
{
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(t.env, ENV_NODE_MGR);
  node_ptr a = t.atom("a"), b = t.atom("b");
  const node_ptr bad[] = {
      mk(PSL_NEXT_EVENT, a, mk(COLON, t.num(0), b)),
      mk(PSL_NEXT_EVENT_A, a, mk(COLON, range(0, 1), b)),
      mk(PSL_NEXT_EVENT_E_STRONG, a, mk(COLON, range(2, 1), b)),
      mk(PSL_NEXT_A, a, mk(COLON, range(2, 1))),
      mk(PSL_NEXT_E, a, mk(COLON, range(-1, 1))),
      mk(PSL_NEXT_A_STRONG, a, mk(COLON, range(0, -1))),
  };
  for (node_ptr f : bad) {
    EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(t.env), [&] { PslNNF_write_out(nodes, f); })) << dump(f);
    EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(t.env), [&] { PslNNF_write_out(nodes, mk(NOT, f)); })) << dump(f);
  }
  EXPECT_NE(t.take_err().find("PslNNF: next_a and next_e need a range of numbers, low bound first"), std::string::npos);
}

// The normal form keeps the operators it has no rule for and refuses their
// negations, naming the operator code; a negated comparison too. Written
// out first, every one of them has a normal form, and the positive ones
// keep the operator.
TEST_F(SugarTarvo, NegationsWithoutADualAreRefused)
{
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(t.env, ENV_NODE_MGR);
  node_ptr a = t.atom("a"), b = t.atom("b");
  const std::pair<node_ptr, int> cases[] = {
      {mk(PSL_UNTIL, a, b), PSL_UNTIL},
      {mk(PSL_UNTIL_INCL, a, b), PSL_UNTIL_INCL},
      {mk(PSL_UNTIL_STRONG_INCL, a, b), PSL_UNTIL_STRONG_INCL},
      {mk(PSL_BEFORE, a, b), PSL_BEFORE},
      {mk(PSL_NEXT_EVENT, a, mk(COLON, t.num(2), b)), PSL_NEXT_EVENT},
      {mk(PSL_ABORT, mk(OP_GLOBAL, a), b), PSL_ABORT},
      {mk(LT, t.atom("x"), t.num(1)), LT},
  };
  for (const auto& [formula, op] : cases) {
    node_ptr f = formula;
    EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(t.env), [&] { PslNNF(nodes, mk(NOT, f)); })) << dump(f);
    EXPECT_EQ(t.take_err(), "PslNNF: operator type not supported \"" + std::to_string(op) + "\"\n") << dump(f);
    node_ptr n = nullptr;
    ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(t.env), [&] { n = PslNNF(nodes, mk(AND, a, f)); })) << t.take_err();
    EXPECT_EQ(node_get_type(cdr(n)), op) << dump(n);
    EXPECT_TRUE(ErrorMgr_protect(ErrorMgr_of(t.env), [&] { PslNNF(nodes, mk(NOT, PslNNF_write_out(nodes, f))); }))
        << dump(f) << t.take_err();
  }
  // An equality stays negated; the comparison written out becomes one.
  node_ptr eq = mk(EQUAL, t.atom("x"), t.num(1));
  EXPECT_EQ(node_get_type(car(PslNNF(nodes, mk(NOT, eq)))), EQUAL);
  node_ptr lt = PslNNF_write_out(nodes, mk(LT, t.atom("x"), t.num(1)));
  EXPECT_EQ(node_get_type(lt), EQUAL);
  EXPECT_EQ(node_get_type(car(lt)), LT);
}

// The dual rules of the negation normal form, and the four places where the
// plain dual would change the words of the property: each of those is shown
// to differ from the property on some lasso word, while the normal form
// agrees with it on every one.
TEST_F(SugarTarvo, NegationNormalFormRulesAndTheirSoundForms)
{
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(t.env, ENV_NODE_MGR);
  node_ptr a = t.atom("a"), b = t.atom("b");
  node_ptr strong = mk(NOT);
  node_ptr r = br(mk(PSL_SERECONCAT, br(a), br(b)));
  auto nnf = [&](node_ptr f) {
    node_ptr n = nullptr;
    EXPECT_TRUE(ErrorMgr_protect(ErrorMgr_of(t.env), [&] { n = PslNNF(nodes, f); })) << dump(f) << t.take_err();
    return n;
  };
  // The rules as they read.
  const std::pair<node_ptr, node_ptr> shapes[] = {
      {mk(NOT, mk(IMPLIES, a, b)), mk(AND, a, mk(NOT, b))},
      {mk(NOT, mk(NOT, a)), a},
      {mk(NOT, mk(TRUEEXP)), mk(NOT, mk(TRUEEXP))},
      {mk(NOT, mk(PSL_ALWAYS, a)), mk(PSL_EVENTUALLY_STRONG, mk(NOT, a))},
      {mk(NOT, mk(PSL_NEVER, a)), mk(PSL_EVENTUALLY_STRONG, a)},
      {mk(NOT, r), mk(PSL_SUFFIX_OVERLAP, mk(COLON, r, mk(FALSEEXP)), strong)},
      {mk(PSL_ALWAYS, r), mk(PSL_ALWAYS, mk(PSL_SUFFIX_DIAMOND, mk(COLON, r, mk(TRUEEXP)), strong))},
      {mk(NOT, mk(PSL_SUFFIX_OVERLAP, mk(COLON, r, b), strong)),
       mk(PSL_SUFFIX_DIAMOND, mk(COLON, r, mk(NOT, b)), strong)},
      {mk(PSL_SUFFIX_OVERLAP, mk(COLON, r, b)), mk(PSL_SUFFIX_OVERLAP, mk(COLON, r, b), strong)},
  };
  for (const auto& [f, want] : shapes) EXPECT_EQ(nnf(f), want) << dump(f) << " -> " << dump(nnf(f));

  // Property, and the plain dual that would lose its words.
  node_ptr a_star = mk(PSL_SEREREPEATED, mk(PSL_STAR, br(a)), nullptr);  // matches the empty word
  const std::pair<node_ptr, node_ptr> sound[] = {
      // not (a W b) is not (not a until! not b): a false, then b true at once.
      {mk(NOT, mk(PSL_W, a, b)), mk(PSL_UNTIL_STRONG, mk(NOT, a), mk(NOT, b))},
      // The count of a next stays: not X![2] a is not X! not a.
      {mk(NOT, mk(PSL_X_STRONG, a, mk(COLON, t.num(2)))), mk(PSL_X_STRONG, mk(NOT, a))},
      // A suffix operator reads non-empty matches only: a SERE that matches
      // the empty word holds outright, and its negation is FALSE.
      {mk(PSL_ALWAYS, a_star), mk(PSL_ALWAYS, mk(PSL_SUFFIX_DIAMOND, mk(COLON, a_star, mk(TRUEEXP)), strong))},
      {mk(NOT, a_star), mk(PSL_SUFFIX_OVERLAP, mk(COLON, a_star, mk(FALSEEXP)), strong)},
  };
  for (const auto& pair : sound) {
    node_ptr p = pair.first, dual = pair.second;
    node_ptr n = nnf(p);
    register_atoms(p);
    register_atoms(dual);
    bool dual_differs = false, nnf_differs = false;
    for_each_lasso([&](const Lasso& L) {
      const bool holds = psl(p, L, 0);
      dual_differs = dual_differs || psl(dual, L, 0) != holds;
      nnf_differs = nnf_differs || psl(n, L, 0) != holds;
    });
    EXPECT_TRUE(dual_differs) << dump(p) << " dual " << dump(dual);
    EXPECT_FALSE(nnf_differs) << dump(p) << " -> " << dump(n);
  }
}

// Unfolding the suffix operators of the negation normal form keeps the
// words of random properties and of their negations.
TEST_F(SugarTarvo, SuffixOperatorRewritingKeepsTheWords)
{
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(t.env, ENV_NODE_MGR);
  int judged = 0, left = 0;
  // Premises ending in a zero count or starting with one, which a Boolean
  // star rule would unfold as a star.
  node_ptr a = br(t.atom("a")), b = br(t.atom("b")), c = t.atom("c");
  node_ptr a0 = mk(PSL_SEREREPEATED, mk(PSL_STAR, a), t.num(0));
  auto every = [&](node_ptr r) { return mk(PSL_SUFFIX_OVERLAP, mk(COLON, r, c), mk(NOT)); };
  // A Boolean star or plus at the head of a chain fused with a part that
  // matches the empty word: taking the head out would regroup the fusion
  // and lose the match that fuses the head's last letter.
  node_ptr as = mk(PSL_SEREREPEATED, mk(PSL_STAR, a), nullptr), bs = mk(PSL_SEREREPEATED, mk(PSL_STAR, b), nullptr);
  node_ptr ap = mk(PSL_SEREREPEATED, mk(PSL_PLUS, a), nullptr);
  const std::vector<node_ptr> fixed = {every(mk(PSL_SERECONCAT, b, a0)),
                                       every(mk(PSL_SERECONCAT, a0, mk(PSL_SERECONCAT, b, a))),
                                       every(mk(PSL_SEREFUSION, mk(PSL_SERECONCAT, as, bs), a)),
                                       every(mk(PSL_SEREFUSION, mk(PSL_SERECONCAT, ap, bs), a)),
                                       every(mk(PSL_SEREFUSION, mk(PSL_SERECONCAT, b, bs), a))};
  const int rounds = zelk_test::campaign_rounds(35, 400);
  for (int round = 0; round < rounds + (int)fixed.size(); ++round) {
    node_ptr p = round < (int)fixed.size() ? fixed[round] : gen(1 + round % 3);
    if (round % 2) p = mk(NOT, p);
    register_atoms(p);
    node_ptr s = nullptr;
    node_ptr n = nullptr;
    if (!ErrorMgr_protect(ErrorMgr_of(t.env), [&] { n = PslNNF(nodes, overlapping(t, p)); })) continue;
    if (!ErrorMgr_protect(ErrorMgr_of(t.env), [&] {
          s = n;
          char changed = 1;
          for (int k = 0; changed && k < 100; ++k) s = PSL_suffix_operators_rewrite_1(t.env, s, &changed);
          EXPECT_FALSE(changed) << text(p);
        })) {
      ADD_FAILURE() << "refused " << text(n);
      continue;
    }
    ++judged;
    std::function<bool(node_ptr)> has_suffix = [&](node_ptr e) {
      if (e == nullptr || node_get_type(e) == NUMBER || node_get_type(e) == ATOM) return false;
      if (node_get_type(e) == PSL_SUFFIX_OVERLAP || node_get_type(e) == PSL_SUFFIX_DIAMOND) return true;
      return has_suffix(car(e)) || has_suffix(cdr(e));
    };
    left += has_suffix(s);
    bool failed = false;
    for_each_lasso([&](const Lasso& L) {
      if (failed) return;
      if (psl(p, L, 0) != psl(s, L, 0)) {
        std::string word;
        for (unsigned v : L.w) word += std::to_string(v) + " ";
        ADD_FAILURE() << text(p) << "\n  rewritten " << text(s) << "\n  word " << word << "loop " << L.loop;
        failed = true;
      }
    });
    if (failed) break;
  }
  EXPECT_GT(judged, 300 * rounds / 400);
  RecordProperty("judged", std::to_string(judged));
  RecordProperty("suffix_left", std::to_string(left));
}

// Splitting separated suffix formulas with fresh variables keeps the words
// up to the variables: the formula holds on a lasso word exactly when some
// values of the variables at its positions make the split form hold (a
// variable stands for a property of the suffix from a position, so values
// per position suffice). Words of length 1 to 3.
TEST_F(SugarTarvo, SeparatedFormSplittingKeepsTheWords)
{
  int judged = 0, skipped = 0;
  // Starred and plus premises: each further match of the repeated SERE
  // starts one letter after the last one ended (b -> ({a}[*] |-> c) asks c
  // at every letter of a run of a).
  node_ptr a1 = mk(PSL_SEREBRACKETS, t.atom("a"));
  const std::vector<node_ptr> fixed = {mk(PSL_SEREREPEATED, mk(PSL_STAR, a1)),
                                       mk(PSL_SEREREPEATED, mk(PSL_PLUS, a1))};
  const int rounds = zelk_test::campaign_rounds(10, 300);
  for (int round = 0; round < rounds + (int)fixed.size(); ++round) {
    const bool given = round < (int)fixed.size();
    const int a = round % 2 && !given ? PSL_SUFFIX_DIAMOND : PSL_SUFFIX_OVERLAP;
    node_ptr r = given ? fixed[round] : PSL_rewrite_sere(t.env, sere_gen(1 + round % 2));
    node_ptr q = mk(PSL_ALWAYS, mk(IMPLIES, given ? t.atom("b") : boolean_gen(),
                                   mk(a, mk(COLON, r, given ? t.atom("c") : boolean_gen()), mk(NOT))));
    register_atoms(q);
    lsList vars = lsCreate();
    node_ptr s = q;
    char changed = 1;
    for (int k = 0; changed && k < 50; ++k) s = PSL_sonf_rewrite_1(t.env, s, vars, &changed);
    EXPECT_FALSE(changed) << text(q);
    lsDestroy(vars, nullptr);
    const std::vector<node_ptr> fresh = fresh_atoms(s);
    if (fresh.size() > 3) {
      ++skipped;
      continue;
    }
    ++judged;
    if (!same_up_to_variables(q, s, fresh)) break;
  }
  EXPECT_GT(judged, 200 * rounds / 300);
  RecordProperty("judged", std::to_string(judged));
  RecordProperty("skipped", std::to_string(skipped));
}

// The separation into LTL and suffix formulas keeps the words up to its
// variables, after the negation normal form and the suffix rewriting.
TEST_F(SugarTarvo, SeparationBySuffixVariablesKeepsTheWords)
{
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(t.env, ENV_NODE_MGR);
  int judged = 0, skipped = 0;
  // A suffix formula the suffix rewriting keeps (a goto or non-consecutive
  // premise) as the right operand of a before: it occurs negated there, and
  // a variable that only implies it would be free to be false.
  node_ptr b = t.atom("b"), c = t.atom("c");
  auto before = [&](int op, node_ptr r) {
    return mk(op, mk(AND, b, b), mk(PSL_SUFFIX_OVERLAP, mk(COLON, r, mk(NOT, c)), mk(NOT)));
  };
  const std::vector<node_ptr> fixed = {
      before(PSL_BEFORE_STRONG, mk(PSL_SEREREPEATED, mk(PSL_STARMINUSGT, mk(AND, c, b)), range(0, 2))),
      before(PSL_BEFORE_INCL, mk(PSL_SEREREPEATED, mk(PSL_STAREQ, c), range(1, 2))),
  };
  const int rounds = zelk_test::campaign_rounds(60, 300);
  for (int round = 0; round < rounds + (int)fixed.size(); ++round) {
    const bool given = round < (int)fixed.size();
    const int k = round - (int)fixed.size();
    node_ptr p = given ? fixed[round] : gen(1 + k % 3);
    if (!given && k % 2) p = mk(NOT, p);
    register_atoms(p);
    node_ptr s = nullptr;
    if (!ErrorMgr_protect(ErrorMgr_of(t.env), [&] { s = PslNNF(nodes, overlapping(t, p)); })) continue;
    char changed = 1;
    for (int k = 0; changed && k < 100; ++k) s = PSL_suffix_operators_rewrite_1(t.env, s, &changed);
    NormalizedPsl_ptr n = PslNormalize_fmcad(t.env, s);
    node_ptr all = normalized_psl_get_ltl(n);
    for (lsList l : {normalized_psl_get_ltls(n), normalized_psl_get_psl(n)}) {
      lsGeneric x;
      lsGen g = lsStart(l);
      while (lsNext(g, &x, nullptr) == lsStatusOk) all = mk(AND, all, (node_ptr)x);
      lsFinish(g);
    }
    const int symbols = lsLength(normalized_psl_get_new_symbols(n));
    normalized_psl_destroy(n);
    const std::vector<node_ptr> fresh = fresh_atoms(all);
    EXPECT_LE((int)fresh.size(), symbols);
    if (fresh.size() > 3) {
      ++skipped;
      continue;
    }
    ++judged;
    if (!same_up_to_variables(p, all, fresh)) break;
  }
  EXPECT_GT(judged, 200 * rounds / 300);
  RecordProperty("judged", std::to_string(judged));
  RecordProperty("skipped", std::to_string(skipped));
}

// Suffix implications whose consequent is a property, not a SERE: the
// consequent automaton is not closed, or an always in it would stop being
// checked once it first accepts.
TEST_F(SugarTarvo, SuffixImplicationsWithAPropertyConsequent)
{
  node_ptr a = t.atom("a"), b = t.atom("b"), c = t.atom("c");
  const node_ptr props[] = {
      mk(PSL_SUFFIX_NONOVERLAP, mk(COLON, br(a), mk(OP_GLOBAL, b))),
      mk(PSL_SUFFIX_OVERLAP, mk(COLON, br(a), mk(OP_GLOBAL, b))),
      mk(PSL_SUFFIX_NONOVERLAP, mk(COLON, br(a), mk(UNTIL, b, c))),
  };
  for (node_ptr p : props) {
    register_atoms(p);
    Sugar_Automaton_ptr g = Sugar_TarvoAutomatonGenerate(t.env, p);
    const sugar_eval::Compiled cg(g);
    bool failed = false;
    for_each_lasso([&](const Lasso& L) {
      if (failed) return;
      std::vector<unsigned> v;
      for (const std::string& name : cg.atom_names) {
        unsigned bits = 0;
        for (unsigned i = 0; i < L.n(); ++i) bits |= (unsigned)boolean(atoms.at(name), L, i) << i;
        v.push_back(bits);
      }
      const bool want = psl(p, L, 0);
      if (cg.accepts_lasso(L.n(), L.loop, v) != want) {
        std::string word;
        for (unsigned x : L.w) word += std::to_string(x) + " ";
        ADD_FAILURE() << text(p) << "\n  word " << word << "loop " << L.loop << ": holds " << want;
        failed = true;
      }
    });
    Sugar_AutomatonFree(g);
  }
}

// The Boolean connectives of a property are translated operand by operand,
// so the atoms are its identifiers; an expression the translations do not
// take apart (a comparison) is one atom named by its printed text.
TEST_F(SugarTarvo, AtomsAreIdentifiersOrWholeComparisons)
{
  node_ptr a = t.atom("a"), b = t.atom("b");
  node_ptr cmp = mk(EQUAL, t.atom("x"), t.num(1));
  char* cmp_text = psl_node_sprint_expr(t.env, cmp);
  const std::string x1 = cmp_text;
  free(cmp_text);
  struct Case {
    node_ptr p;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {mk(AND, a, b), {"a", "b"}},
      {mk(OR, mk(NOT, a), b), {"a", "b"}},
      {mk(IMPLIES, a, mk(IFF, a, b)), {"a", "b"}},
      {mk(NOT, a), {"a"}},
      {mk(OP_GLOBAL, mk(AND, cmp, a)), {x1, "a"}},
  };
  for (const Case& c : cases) {
    for (int negated = 0; negated < 2; ++negated) {
      Sugar_Automaton_ptr g =
          negated ? SugarTarvoAutomatonNot(t.env, c.p) : Sugar_TarvoAutomatonGenerate(t.env, c.p);
      ASSERT_NE(g, nullptr);
      std::vector<std::string> got(g->symbols.begin(), g->symbols.end());
      std::sort(got.begin(), got.end());
      got.erase(std::unique(got.begin(), got.end()), got.end());
      EXPECT_EQ(got, c.names) << text(c.p) << (negated ? " (negated)" : "");
      Sugar_AutomatonFree(g);
    }
  }
}

// Modules written for a property's automaton, read back beside sample
// lasso words (see PslModules).
class SugarModules : public psl_oracle::PslModules {
 protected:
  using Writer = std::function<void(FILE*, Sugar_Automaton_ptr)>;
  void check(const Writer& write, int rounds)
  {
    for (int round = 0; round < rounds && !HasFailure(); ++round) {
      node_ptr p = gen(1 + round % 3);
      register_atoms(p);
      Sugar_Automaton_ptr g = Sugar_TarvoAutomatonGenerate(t.env, p);
      check_text(p, [&](FILE* f) { write(f, g); }, false);
      Sugar_AutomatonFree(g);
    }
  }
};

TEST_F(SugarModules, LRModulesAcceptTheWordsOfTheProperty)
{
  MasterPrinter_ptr wff = (MasterPrinter_ptr)TarvoEnv_get_value(t.env, ENV_WFF_PRINTER);
  // Variants: the two guard modes, the optimised encoding, and the module
  // tree written section by section.
  for (int variant = 0; variant < 4; ++variant)
    check(
        [&](FILE* f, Sugar_Automaton_ptr g) {
          Sugar_Automaton_SMV_ptr r = variant == 2 ? Sugar_AutomatonGetSMV_opt(t.env, nullptr, g, 1)
                                                   : Sugar_AutomatonGetSMV(t.env, nullptr, g, variant & 1);
          if (variant < 3)
            Sugar_Automaton_SMVPrintModule(f, wff, r, 0, 0);
          else
            psl_SONF_print_module(f, wff, Sugar_Automaton_SMVGetLTLModule(t.env, r, 0), 0);
          Sugar_Automaton_SMVFree(t.env, r);
        },
        zelk_test::campaign_rounds(3, 12));
}

TEST_F(SugarModules, FairTransitionSystemsAcceptTheWordsOfTheProperty)
{
  int n = 0;
  for (int mode = 1; mode <= 5; ++mode)
    for (int init = 1; init <= 2; ++init)
      check([&](FILE* f, Sugar_Automaton_ptr g) { CreateSFTSSMVFile(g, ++n, mode, init, 0, 0, f); }, 4);
}

}  // namespace

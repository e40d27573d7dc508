// Automaton records and constructions: arc identity, the label algebra,
// SCC classes, the counter, location-set minimisation, and the languages of
// the SERE constructions, subset construction and determinisation checked
// on every short word against the regular operators they implement.
#include "kavri/core/sugar/sugarAutomaton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "sugar_eval.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/pkg_test_env.h"
#include "tarvo/core/utils/StreamMgr.h"

namespace {

std::string show(const SugarLabel& l)
{
  std::string s;
  for (const SugarLiteral* x : l) {
    if (!s.empty()) s += "&";
    if (x->name == nullptr)
      s += x->negated ? "FALSE" : "TRUE";
    else
      s += std::string(x->negated ? "!" : "") + x->name;
  }
  return s;
}

struct Labels {
  SugarLiteral a{"a", 0}, na{"a", 1}, b{"b", 0}, nb{"b", 1}, t{nullptr, 0}, f{nullptr, 1};
};

TEST(SugarAutomaton, ArcIdentityAndModes)
{
  Labels L;
  Sugar_Automaton_ptr x = Sugar_AutomatonCreate();
  SugarAutomatonNode* q0 = SugarAutomatonNewNode(x);
  SugarAutomatonNode* q1 = SugarAutomatonNewNode(x);
  SugarAutomatonNode* q2 = SugarAutomatonNewNode(x);
  SugarAutomatonEdge* e = SugarAutomatonNewEdge(x, q0, {q1}, {}, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(show(e->label), "TRUE");
  EXPECT_EQ(SugarAutomatonNewEdge(x, q0, {q1}, {}, 0), nullptr);
  EXPECT_NE(SugarAutomatonNewEdge(x, q0, {q1, q2}, {&L.a, &L.nb}, 0), nullptr);
  EXPECT_EQ(SugarAutomatonNewEdge(x, q0, {q2, q1}, {&L.nb, &L.a}, 0), nullptr);
  EXPECT_NE(SugarAutomatonNewEdge(x, q0, {q1, q2}, {&L.na, &L.nb}, 0), nullptr);
  SugarAutomatonEdge* m = SugarAutomatonNewEdge(x, q2, {q1, q2, q1}, {&L.a}, 2);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->destinations.size(), 2u);
  EXPECT_EQ(m->destinations.front(), q1);
  EXPECT_NE(SugarAutomatonNewEdge(x, q0, {q1}, {}, 1), nullptr);  // no check
  EXPECT_EQ(q1->in_edges.size(), 5u);
  // A location with incoming arcs is not freed.
  SugarAutomatonFreeNode(q1);
  EXPECT_EQ(x->nodes.size(), 3u);
  while (!q1->in_edges.empty()) SugarAutomatonFreeEdge(q1->in_edges.front());
  SugarAutomatonFreeNode(q1);
  EXPECT_EQ(x->nodes.size(), 2u);
  Sugar_AutomatonFree(x);
}

TEST(SugarAutomaton, LabelAlgebra)
{
  Labels L;
  SugarLabel r;
  EXPECT_EQ(conflictc({&L.a}, {&L.na}, nullptr), 1);
  EXPECT_EQ(conflictc({&L.a}, {&L.t}, &r), 0);
  EXPECT_EQ(show(r), "a");
  SugarLabel_free_all(r);
  EXPECT_EQ(conflictc({&L.t}, {&L.t}, &r), 0);
  EXPECT_EQ(show(r), "TRUE");
  SugarLabel_free_all(r);
  EXPECT_EQ(conflictc({&L.b, &L.a}, {&L.f}, nullptr), 1);
  struct {
    SugarLabel a, b;
    const char* merged;
  } merges[] = {
      {{&L.a}, {&L.t}, "a"},
      {{&L.t}, {&L.f}, "FALSE"},
      {{&L.a, &L.b}, {&L.nb}, "FALSE"},
      {{&L.a}, {&L.a}, "a"},
      {{&L.b}, {&L.a}, "a&b"},
  };
  for (auto& c : merges) {
    SugarLabel m = SugarAutomatonMergeLabelArray(c.a, c.b);
    EXPECT_EQ(show(m), c.merged);
    SugarLabel_free_all(m);
  }
  EXPECT_LT(compareLabelNew(&L.f, &L.t), 0);
  EXPECT_LT(compareLabelNew(&L.na, &L.a), 0);
  EXPECT_LT(compareLabelNew(&L.t, &L.na), 0);
  EXPECT_EQ(compareLabel(&L.na, &L.a), 0);
}

TEST(SugarAutomaton, CounterSccAndTermArrays)
{
  std::vector<int> d{1, 0};
  EXPECT_EQ(counter_array_incr(d, {2, 3}), 0);
  EXPECT_EQ(d, (std::vector<int>{0, 1}));
  d = {1, 2};
  EXPECT_EQ(counter_array_incr(d, {2, 3}), 1);
  EXPECT_EQ(d, (std::vector<int>{0, 0}));
  std::vector<int> none;
  EXPECT_EQ(counter_array_incr(none, {}), 1);

  Sugar_Automaton_ptr x = Sugar_AutomatonCreate();
  SugarAutomatonNode* p = SugarAutomatonNewNode(x);
  SugarAutomatonNode* q = SugarAutomatonNewNode(x);
  SugarAutomatonNode* r = SugarAutomatonNewNode(x);
  SugarAutomatonNode* s = SugarAutomatonNewNode(x);
  SugarAutomatonNode* lone = SugarAutomatonNewNode(x);
  SugarAutomatonNewEdgeLoop(x, p);
  SugarAutomatonNewEdge(x, p, {q}, {}, 0);
  SugarAutomatonNewEdge(x, q, {r}, {}, 0);
  SugarAutomatonNewEdge(x, r, {q}, {}, 0);
  SugarAutomatonNewEdgeLoop(x, s);
  x->accepting.push_back(s);
  Sugar_SCC_Classes* c = SugarAutomatonFindSCCs(x);
  EXPECT_EQ(SugarAutomatonDetermineVertexSCCMode(c, p), 1);
  EXPECT_EQ(SugarAutomatonDetermineVertexSCCMode(c, q), 3);
  EXPECT_EQ(SugarAutomatonDetermineVertexSCCMode(c, r), 3);
  EXPECT_EQ(SugarAutomatonDetermineVertexSCCMode(c, s), 2);
  EXPECT_EQ(SugarAutomatonDetermineVertexSCCModeByID(c, lone->id), 2);
  Sugar_SCC_Classes_destroy(c);

  std::vector<SugarLocSet> sets{{p, q}, {p}};
  auto res = SugarAutomatonMinimizeTermArray(sets);
  ASSERT_EQ(res.size(), 1u);
  EXPECT_EQ(res[0], SugarLocSet{p});
  sets = {{p, q, r}, {q, s}, {p}};
  EXPECT_EQ(SugarAutomatonMinimizeTermArray(sets).size(), 3u);
  Sugar_AutomatonFree(x);
}

TEST(SugarAutomaton, MovingSharesSymbols)
{
  Sugar_Automaton_ptr l = SugarAutomatonIdentifier("p", 0, 0);
  Sugar_Automaton_ptr r = SugarAutomatonIdentifier("p", 1, 0);
  SugarAutomatonOr(l, SugarAutomatonIdentifier("q", 0, 0));  // makes l general
  SugarAutomatonAndEq(r, SugarAutomatonIdentifier("q", 0, 0));
  SugarAutomatonMoveRightToLeft(l, r);
  int p_strings = 0;
  for (char* s : l->symbols) p_strings += std::string(s) == "p";
  EXPECT_EQ(p_strings, 1);
  for (SugarAutomatonEdge* e : l->edges)
    for (SugarLiteral* x : e->label)
      if (x->name != nullptr) {
        bool owned = false;
        for (char* s : l->symbols) owned = owned || s == x->name;
        EXPECT_TRUE(owned);
      }
  Sugar_AutomatonFree(l);
  // The concatenation adds its wiring arcs to the left automaton with the
  // right one's labels before the move: they point to the left strings too.
  Sugar_Automaton_ptr c = SugarAutomatonIdentifier("p", 0, 0);
  SugarAutomatonConcat(c, SugarAutomatonIdentifier("p", 1, 0), 0);
  EXPECT_EQ(c->symbols.size(), 1u);
  for (SugarAutomatonEdge* e : c->edges)
    for (SugarLiteral* x : e->label) {
      if (x->name != nullptr) {
        EXPECT_EQ(x->name, c->symbols.front());
      }
    }
  Sugar_AutomatonFree(c);
}

// Determinisation gives one arc per letter from each location.
TEST(SugarAutomaton, DeterminisationSplitsLabels)
{
  Sugar_Automaton_ptr a = SugarAutomatonIdentifier("a", 0, 0);
  SugarAutomatonOr(a, SugarAutomatonIdentifier("b", 0, 0));
  SugarAutomatonConcat(a, SugarAutomatonIdentifier("c", 0, 0), 0);
  Sugar_Automaton_ptr d = Sugar_AutomatonDeterministic(a);
  ASSERT_EQ(d->initial_sets.size(), 1u);
  for (unsigned letter = 0; letter < 8; ++letter)
    for (const SugarAutomatonNode* q : d->nodes) {
      int enabled = 0;
      for (const SugarAutomatonEdge* e : q->out_edges) enabled += sugar_eval::label_holds(e->label, letter);
      EXPECT_LE(enabled, 1);
    }
  Sugar_AutomatonFree(d);
  Sugar_AutomatonFree(a);
}

// Small regular expressions over the letters 0..7 (atoms a, b, c), with the
// automaton built by the SERE constructions and a direct matcher.
struct Re {
  enum Kind { ATOM, NATOM, TRUE1, EPS, CAT, FUS, OR, ANDEQ, STAR, PLUS, GOTO } kind;
  const char* atom;
  std::shared_ptr<Re> l, r;
  Re(Kind k, const char* a = nullptr, std::shared_ptr<Re> x = nullptr, std::shared_ptr<Re> y = nullptr)
      : kind(k), atom(a), l(std::move(x)), r(std::move(y))
  {
  }
};
using ReP = std::shared_ptr<Re>;

std::string show(const Re& r)
{
  switch (r.kind) {
    case Re::ATOM: return r.atom;
    case Re::NATOM: return std::string("!") + r.atom;
    case Re::TRUE1: return "T";
    case Re::EPS: return "[*0]";
    case Re::CAT: return "{" + show(*r.l) + ";" + show(*r.r) + "}";
    case Re::FUS: return "{" + show(*r.l) + ":" + show(*r.r) + "}";
    case Re::OR: return "{" + show(*r.l) + "|" + show(*r.r) + "}";
    case Re::ANDEQ: return "{" + show(*r.l) + "&&" + show(*r.r) + "}";
    case Re::STAR: return show(*r.l) + "[*]";
    case Re::PLUS: return show(*r.l) + "[+]";
    case Re::GOTO: return r.atom + std::string("[->]");
  }
  return "?";
}

unsigned atom_bit(const char* a) { return a[0] == 'a' ? 1 : a[0] == 'b' ? 2 : 4; }

// Does r match exactly w[i..j)?
bool match(const Re& r, const std::vector<unsigned>& w, size_t i, size_t j)
{
  switch (r.kind) {
    case Re::ATOM: return j == i + 1 && (w[i] & atom_bit(r.atom));
    case Re::NATOM: return j == i + 1 && !(w[i] & atom_bit(r.atom));
    case Re::TRUE1: return j == i + 1;
    case Re::EPS: return i == j;
    case Re::CAT:
      for (size_t k = i; k <= j; ++k)
        if (match(*r.l, w, i, k) && match(*r.r, w, k, j)) return true;
      return false;
    case Re::FUS:
      for (size_t k = i + 1; k <= j; ++k)
        if (match(*r.l, w, i, k) && match(*r.r, w, k - 1, j)) return true;
      return false;
    case Re::OR: return match(*r.l, w, i, j) || match(*r.r, w, i, j);
    case Re::ANDEQ: return match(*r.l, w, i, j) && match(*r.r, w, i, j);
    case Re::STAR:
    case Re::PLUS:
      if (i == j) return r.kind == Re::STAR || match(*r.l, w, i, i);
      for (size_t k = i + 1; k <= j; ++k)
        if (match(*r.l, w, i, k) && (k == j || match(Re(Re::PLUS, nullptr, r.l), w, k, j))) return true;
      return false;
    case Re::GOTO:
      if (j <= i) return false;
      for (size_t k = i; k + 1 < j; ++k)
        if (w[k] & atom_bit(r.atom)) return false;
      return (w[j - 1] & atom_bit(r.atom)) != 0;
  }
  return false;
}

Sugar_Automaton_ptr build(const Re& r)
{
  switch (r.kind) {
    case Re::ATOM: return SugarAutomatonIdentifier(r.atom, 0, 0);
    case Re::NATOM: return SugarAutomatonIdentifier(r.atom, 1, 0);
    case Re::TRUE1: return SugarAutomatonIdentifier(nullptr, 0, 0);
    case Re::EPS: return SugarAutomatonEpsilon();
    case Re::GOTO: return SugarAutomatonGoto(r.atom);
    case Re::STAR:
    case Re::PLUS: {
      Sugar_Automaton_ptr a = build(*r.l);
      (r.kind == Re::STAR ? SugarAutomatonStar : SugarAutomatonPlus)(a);
      return a;
    }
    default: break;
  }
  Sugar_Automaton_ptr a = build(*r.l);
  Sugar_Automaton_ptr b = build(*r.r);
  switch (r.kind) {
    case Re::CAT: SugarAutomatonConcat(a, b, 0); break;
    case Re::FUS: SugarAutomatonConcat(a, b, 1); break;
    case Re::OR: SugarAutomatonOr(a, b); break;
    default: {
      SugarAutomatonAndEq(a, b);
      Sugar_Automaton_ptr s = Sugar_AutomatonSubsetConstruction(a);
      Sugar_AutomatonFree(a);
      a = s;
    }
  }
  return a;
}

struct ReGen {
  unsigned seed;
  unsigned pick(unsigned k)
  {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % k;
  }
  ReP gen(int depth)
  {
    static const char* atoms[] = {"a", "b", "c"};
    auto leaf = [&] {
      switch (pick(5)) {
        case 0: return ReP(new Re(Re::NATOM, atoms[pick(3)]));
        case 1: return ReP(new Re(Re::TRUE1));
        default: return ReP(new Re(Re::ATOM, atoms[pick(3)]));
      }
    };
    if (depth == 0) return leaf();
    switch (pick(9)) {
      case 0: return ReP(new Re(Re::CAT, nullptr, gen(depth - 1), gen(depth - 1)));
      case 1: return ReP(new Re(Re::FUS, nullptr, gen(depth - 1), gen(depth - 1)));
      case 2: return ReP(new Re(Re::OR, nullptr, gen(depth - 1), gen(depth - 1)));
      case 3: return ReP(new Re(Re::ANDEQ, nullptr, gen(depth - 1), gen(depth - 1)));
      case 4: return ReP(new Re(Re::STAR, nullptr, gen(depth - 1)));
      case 5: return ReP(new Re(Re::PLUS, nullptr, gen(depth - 1)));
      case 6: return ReP(new Re(Re::GOTO, atoms[pick(3)]));
      case 7: return ReP(new Re(Re::EPS));
      default: return leaf();
    }
  }
};

// Every word of length 0..4 over three atoms.
void for_each_word(const std::function<void(const std::vector<unsigned>&)>& f)
{
  for (unsigned len = 0; len <= 4; ++len)
    for (unsigned code = 0; code < (1u << (3 * len)); ++code) {
      std::vector<unsigned> w(len);
      for (unsigned k = 0; k < len; ++k) w[k] = (code >> (3 * k)) & 7;
      f(w);
    }
}

TEST(SugarAutomaton, SereConstructionsMatchTheirLanguages)
{
  ReGen g{7};
  int checks = 0;
  for (int round = 0; round < 150; ++round) {
    ReP r = g.gen(1 + round % 3);
    Sugar_Automaton_ptr a = build(*r);
    Sugar_Automaton_ptr pruned = build(*r);
    SugarAutomatonPruneLocs(pruned);
    Sugar_Automaton_ptr flushed = build(*r);
    SugarAutomatonFlush(flushed);
    Sugar_Automaton_ptr subset = Sugar_AutomatonSubsetConstruction(a);
    Sugar_Automaton_ptr det = Sugar_AutomatonDeterministic(a);
    Sugar_Automaton_ptr neg = SugarAutomatonNegate(a);
    bool failed = false;
    const sugar_eval::FiniteAcceptor forms[] = {sugar_eval::FiniteAcceptor(a),      sugar_eval::FiniteAcceptor(pruned),
                                                sugar_eval::FiniteAcceptor(flushed), sugar_eval::FiniteAcceptor(subset),
                                                sugar_eval::FiniteAcceptor(det),     sugar_eval::FiniteAcceptor(neg)};
    for_each_word([&](const std::vector<unsigned>& w) {
      if (failed) return;
      const bool want = match(*r, w, 0, w.size());
      ++checks;
      const bool got[] = {forms[0].accepts(w), forms[1].accepts(w), forms[2].accepts(w),
                          forms[3].accepts(w), forms[4].accepts(w), !forms[5].accepts(w)};
      for (int k = 0; k < 6; ++k)
        if (got[k] != want) {
          std::string word;
          for (unsigned x : w) word += std::to_string(x) + " ";
          ADD_FAILURE() << show(*r) << " round " << round << " form " << k << " word " << word << " want " << want << "\n" << sugar_eval::dump(k == 0 ? a : k == 1 ? pruned : k == 2 ? flushed : k == 3 ? subset : k == 4 ? det : neg);
          failed = true;
        }
    });
    Sugar_AutomatonFree(a);
    Sugar_AutomatonFree(pruned);
    Sugar_AutomatonFree(flushed);
    Sugar_AutomatonFree(subset);
    Sugar_AutomatonFree(det);
    Sugar_AutomatonFree(neg);
    if (failed) break;
  }
  EXPECT_GT(checks, 100000);
}

}  // namespace

namespace {

// The two listings of an automaton with initial sets of sizes 1 and 2, an
// accepting initial location and the label !a & b.
TEST(SugarAutomaton, Listings)
{
  PkgTestEnv env;
  Sugar_Automaton_ptr x = Sugar_AutomatonCreate();
  x->name = strdup("demo");
  SugarAutomatonNode* q0 = SugarAutomatonNewNode(x);
  SugarAutomatonNode* q1 = SugarAutomatonNewNode(x);
  SugarAutomatonNode* q2 = SugarAutomatonNewNode(x);
  SugarLiteral na{SugarAutomatonInternSymbol(x, "a"), 1}, b{SugarAutomatonInternSymbol(x, "b"), 0};
  SugarAutomatonNewEdge(x, q0, {q1}, {&na, &b}, 0);
  x->initial_sets = {{q0}, {q1, q2}};
  x->accepting = {q0, q2};
  FILE* f = tmpfile();
  Sugar_AutomatonPrintDot(x, f);
  rewind(f);
  std::string dot;
  for (int c; (c = fgetc(f)) != EOF;) dot += (char)c;
  fclose(f);
  EXPECT_NE(dot.find("digraph \"demo\" {"), std::string::npos);
  EXPECT_NE(dot.find("  q0 [shape=box, style=bold];\n"), std::string::npos);
  EXPECT_NE(dot.find("  q1 [shape=box];\n"), std::string::npos);
  EXPECT_NE(dot.find("  q2 [style=bold];\n"), std::string::npos);
  EXPECT_NE(dot.find("  q0 -> q1 [label=\"!a & b\"];\n"), std::string::npos);
  StreamMgr_ptr streams = (StreamMgr_ptr)TarvoEnv_get_value(env.env, ENV_STREAM_MANAGER);
  env.take_out();
  Sugar_AutomatonPrint(x, streams, 1);
  std::string one = env.take_out();
  EXPECT_NE(one.find("Name: demo \n"), std::string::npos);
  EXPECT_NE(one.find("Number of initial states: {1,2}\n"), std::string::npos);
  EXPECT_EQ(one.find("Arcs:"), std::string::npos);
  Sugar_AutomatonPrint(x, streams, 2);
  std::string two = env.take_out();
  EXPECT_NE(two.find("    q0 -> q1  Label: !'a'&'b'\n"), std::string::npos);
  EXPECT_EQ(two.find("\nStates:\n"), std::string::npos);
  Sugar_AutomatonPrint(x, streams, 3);
  EXPECT_NE(env.take_out().find("\nStates:\n  q0:   IN 0 / OUT 1 ("), std::string::npos);
  Sugar_AutomatonFree(x);
}

}  // namespace

namespace {

// Constructions on operands that the regular-expression table above never
// builds: a conjunctive initial set that is only partly accepting, a loop
// through the initial location, an accepting dead end, a consequent without
// a first step. Letters: a = 1, b = 2, c = 4.
TEST(SugarAutomaton, ConstructionsOnUnusualOperands)
{
  PkgTestEnv env;
  using sugar_eval::accepts_finite;
  // a ; {b[*] && c}: the right operand does not accept the empty word, so
  // the word "a" alone is not accepted.
  Sugar_Automaton_ptr q = SugarAutomatonIdentifier("b", 0, 0);
  SugarAutomatonStar(q);
  SugarAutomatonAndEq(q, SugarAutomatonIdentifier("c", 0, 0));
  Sugar_Automaton_ptr p = SugarAutomatonIdentifier("a", 0, 0);
  SugarAutomatonConcat(p, q, 0);
  EXPECT_FALSE(accepts_finite(p, {1}));
  EXPECT_TRUE(accepts_finite(p, {1, 6}));
  Sugar_AutomatonFree(p);
  // {b[*] ; c}[*]: "b" alone is not a repetition of the operand.
  Sugar_Automaton_ptr r = SugarAutomatonSelfLoopIdentifier("b", 0);
  SugarAutomatonConcat(r, SugarAutomatonIdentifier("c", 0, 0), 0);
  SugarAutomatonStar(r);
  EXPECT_FALSE(accepts_finite(r, {2}));
  EXPECT_TRUE(accepts_finite(r, {}));
  EXPECT_TRUE(accepts_finite(r, {2, 4, 4}));
  Sugar_AutomatonFree(r);
  // The complement of the one-letter word a accepts every longer word.
  Sugar_Automaton_ptr a = SugarAutomatonIdentifier("a", 0, 0);
  Sugar_Automaton_ptr na = SugarAutomatonNegateNFA(env.env, a);
  EXPECT_FALSE(accepts_finite(na, {1}));
  EXPECT_TRUE(accepts_finite(na, {}));
  EXPECT_TRUE(accepts_finite(na, {1, 1}));
  Sugar_AutomatonFree(na);
  // A consequent that accepts nothing: a match of the premise is refused.
  Sugar_Automaton_ptr none = Sugar_AutomatonCreate();
  none->initial_sets.push_back({SugarAutomatonNewNode(none)});
  Sugar_Automaton_ptr imp = SugarAutomatonImplyNFA(env.env, a, none, 1);
  EXPECT_FALSE(accepts_finite(imp, {1}));
  EXPECT_TRUE(accepts_finite(imp, {2}));
  Sugar_AutomatonFree(imp);
  Sugar_AutomatonFree(none);
  Sugar_AutomatonFree(a);
  // An empty initial set (a conjunction of nothing) accepts every word:
  // after a it keeps a's end accepting and starts with a TRUE step.
  Sugar_Automaton_ptr all = Sugar_AutomatonCreate();
  all->initial_sets.push_back({});
  Sugar_Automaton_ptr ca = SugarAutomatonIdentifier("a", 0, 0);
  SugarAutomatonConcat(ca, all, 0);
  EXPECT_TRUE(accepts_finite(ca, {1}));
  EXPECT_TRUE(accepts_finite(ca, {1, 2}));
  EXPECT_FALSE(accepts_finite(ca, {2}));
  Sugar_AutomatonFree(ca);
  // An arc into no location leaves nothing owed: the expansion and the
  // subset construction go on from there under TRUE.
  Sugar_Automaton_ptr done = Sugar_AutomatonCreate();
  SugarAutomatonNode* s0 = SugarAutomatonNewNode(done);
  SugarLiteral la{SugarAutomatonInternSymbol(done, "a"), 0};
  SugarAutomatonNewEdge(done, s0, {}, {&la}, 1);
  done->initial_sets = {{s0}};
  Sugar_Automaton_ptr ex = Sugar_AutomatonExpand(done);
  EXPECT_TRUE(sugar_eval::accepts_lasso(ex, {1, 2}, 1));
  EXPECT_FALSE(sugar_eval::accepts_lasso(ex, {2, 2}, 1));
  Sugar_Automaton_ptr sub = Sugar_AutomatonSubsetConstruction(done);
  EXPECT_TRUE(accepts_finite(sub, {1, 2, 4}));
  EXPECT_FALSE(accepts_finite(sub, {2}));
  Sugar_AutomatonFree(sub);
  Sugar_AutomatonFree(ex);
  Sugar_AutomatonFree(done);
}

}  // namespace

namespace {

std::string arcs_of(const Sugar_Automaton* a)
{
  std::string s;
  for (const SugarAutomatonEdge* e : a->edges) s += (s.empty() ? "" : " | ") + show(e->label);
  return s;
}

// Union and intersection of two one-letter atoms are written into the left
// operand's single arc; a left operand reduced to a constant keeps its one
// symbol, and the right atom's name is appended as a further copy.
TEST(SugarAutomaton, OneLetterUnionAndIntersection)
{
  auto id = [](const char* n, int neg) { return SugarAutomatonIdentifier(n, neg, 0); };
  auto lor = [](Sugar_Automaton_ptr p, Sugar_Automaton_ptr q) { SugarAutomatonOr(p, q); return p; };
  auto land = [](Sugar_Automaton_ptr p, Sugar_Automaton_ptr q) { SugarAutomatonAndEq(p, q); return p; };
  struct Case {
    Sugar_Automaton_ptr a;
    const char* arcs;
    size_t symbols;
  } cases[] = {
      {lor(id("a", 0), id("a", 1)), "TRUE", 1},
      {lor(id("a", 0), id("a", 0)), "a", 1},
      {lor(id("a", 0), id("b", 0)), "a | b", 2},
      {land(id("a", 0), id("a", 1)), "FALSE", 1},
      {land(id("a", 0), id("b", 1)), "a&!b", 2},
      {lor(land(id("a", 0), id("a", 1)), id("a", 1)), "!a", 2},
      {lor(land(id("a", 0), id("a", 1)), lor(id("b", 0), id("b", 1))), "TRUE", 1},
      {land(lor(id("a", 0), id("a", 1)), id("b", 0)), "b", 2},
      {land(lor(id("a", 0), id("a", 1)), land(id("b", 0), id("b", 1))), "FALSE", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(arcs_of(c.a), c.arcs);
    EXPECT_EQ(c.a->symbols.size(), c.symbols) << c.arcs;
    EXPECT_EQ(c.a->nodes.size(), 2u) << c.arcs;
    Sugar_AutomatonFree(c.a);
  }
  // b[*0:1] has two locations, one symbol and one arc too, but its start
  // location accepts: it is no one-letter atom, and both constructions go
  // the general way (letters: b = 2, c = 4).
  auto b01 = [&] {
    Sugar_Automaton_ptr x = id("b", 0);
    x->accepting.assign(x->nodes.begin(), x->nodes.end());
    return x;
  };
  Sugar_Automaton_ptr both = land(b01(), id("b", 0));
  Sugar_Automaton_ptr s = Sugar_AutomatonSubsetConstruction(both);
  EXPECT_FALSE(sugar_eval::accepts_finite(s, {}));
  EXPECT_TRUE(sugar_eval::accepts_finite(s, {2}));
  Sugar_AutomatonFree(s);
  Sugar_AutomatonFree(both);
  Sugar_Automaton_ptr either = lor(b01(), id("c", 0));
  EXPECT_TRUE(sugar_eval::accepts_finite(either, {}));
  EXPECT_TRUE(sugar_eval::accepts_finite(either, {4}));
  EXPECT_FALSE(sugar_eval::accepts_finite(either, {4, 4}));
  Sugar_AutomatonFree(either);
}

// Shapes of a ; b, of the fusion a : b and of a[*]: concatenation leaves
// a's arc and adds one from a's end into b's end; the fusion joins a's
// arc with b's first step into one arc into b's end (a's end, left without
// arcs, drops out of the wiring); the repetition makes the start accepting
// and gives the end a copy of the start's arc.
TEST(SugarAutomaton, ConcatenationFusionAndStarShapes)
{
  // Whether an arc from -> {to} carries one of the labels.
  auto has_arc = [](const Sugar_Automaton* x, const SugarAutomatonNode* from, const SugarAutomatonNode* to,
                    std::initializer_list<const char*> labels) {
    for (const SugarAutomatonEdge* e : x->edges)
      if (e->source == from && e->destinations.size() == 1 && e->destinations.front() == to)
        for (const char* l : labels)
          if (show(e->label) == l) return true;
    return false;
  };
  Sugar_Automaton_ptr a = SugarAutomatonIdentifier("a", 0, 0);
  SugarAutomatonNode* start = a->nodes.front();
  SugarAutomatonNode* a_end = a->nodes.back();
  Sugar_Automaton_ptr b = SugarAutomatonIdentifier("b", 0, 0);
  SugarAutomatonNode* b_end = b->nodes.back();
  SugarAutomatonConcat(a, b, 0);
  EXPECT_TRUE(has_arc(a, start, a_end, {"a"}));
  EXPECT_TRUE(has_arc(a, a_end, b_end, {"b"}));
  EXPECT_EQ(std::vector<SugarAutomatonNode*>(a->accepting.begin(), a->accepting.end()),
            std::vector<SugarAutomatonNode*>{b_end});
  Sugar_AutomatonFree(a);

  a = SugarAutomatonIdentifier("a", 0, 0);
  start = a->nodes.front();
  a_end = a->nodes.back();
  b = SugarAutomatonIdentifier("b", 0, 0);
  b_end = b->nodes.back();
  SugarAutomatonConcat(a, b, 1);
  EXPECT_TRUE(has_arc(a, start, b_end, {"a&b", "b&a"}));
  EXPECT_TRUE(a_end->in_edges.empty());
  Sugar_AutomatonFree(a);

  a = SugarAutomatonIdentifier("a", 0, 0);
  start = a->nodes.front();
  a_end = a->nodes.back();
  SugarAutomatonStar(a);
  EXPECT_TRUE(SugarAutomatonLocIsAccepting(a, start));
  EXPECT_TRUE(SugarAutomatonLocIsAccepting(a, a_end));
  EXPECT_TRUE(has_arc(a, a_end, a_end, {"a"}));
  Sugar_AutomatonFree(a);
}

// The determinisation splits the letters of a location with arcs a (to the
// expansion's location 1) and b (to 2): b & a to both, !b & a to 1, b & !a
// to 2, each merge listing the newer literal first; !b & !a goes nowhere.
// The subset construction sorts the input's initial sets in place.
TEST(SugarAutomaton, DeterminisationAndSubsetOrder)
{
  Sugar_Automaton_ptr x = Sugar_AutomatonCreate();
  SugarAutomatonNode* q0 = SugarAutomatonNewNode(x);
  SugarAutomatonNode* q1 = SugarAutomatonNewNode(x);
  SugarAutomatonNode* q2 = SugarAutomatonNewNode(x);
  SugarLiteral a{SugarAutomatonInternSymbol(x, "a"), 0}, b{SugarAutomatonInternSymbol(x, "b"), 0};
  SugarAutomatonNewEdge(x, q0, {q1}, {&a}, 0);
  SugarAutomatonNewEdge(x, q0, {q2}, {&b}, 0);
  x->initial_sets = {{q0}};
  x->accepting = {q1, q2};
  Sugar_Automaton_ptr d = Sugar_AutomatonDeterministic(x);
  EXPECT_EQ(arcs_of(d), "b&a | !b&a | b&!a");
  std::string targets;
  for (const SugarAutomatonEdge* e : d->edges) targets += std::to_string(e->destinations.front()->id);
  EXPECT_EQ(targets, "123");
  EXPECT_EQ(d->accepting.size(), 3u);
  Sugar_AutomatonFree(d);
  x->initial_sets = {{q2, q0}};
  Sugar_Automaton_ptr s = Sugar_AutomatonSubsetConstruction(x);
  EXPECT_EQ(x->initial_sets[0], (SugarLocSet{q0, q2}));
  Sugar_AutomatonFree(s);
  Sugar_AutomatonFree(x);
}

// Shapes of the property constructions and of the completion to a sink.
TEST(SugarAutomaton, PropertyConstructionShapes)
{
  PkgTestEnv env;
  Labels L;
  Sugar_Automaton_ptr a = SugarAutomatonAlways(SugarAutomatonIdentifier("a", 0, 0));
  SugarAutomatonNode* g = a->nodes.back();
  ASSERT_EQ(g->out_edges.size(), 1u);
  const SugarAutomatonEdge* ge = g->out_edges.front();
  EXPECT_EQ(show(ge->label), "TRUE");
  EXPECT_EQ(ge->destinations.size(), 2u);
  EXPECT_EQ(ge->destinations.front(), a->nodes.front());
  EXPECT_EQ(ge->destinations.back(), g);
  EXPECT_TRUE(SugarAutomatonLocIsAccepting(a, g));
  Sugar_AutomatonFree(a);

  Sugar_Automaton_ptr e = SugarAutomatonIdentifier("a", 0, 0);
  SugarAutomatonOr(e, SugarAutomatonIdentifier("b", 0, 1));
  ASSERT_EQ(e->initial_sets.size(), 2u);
  SugarAutomatonEventually(e);
  SugarAutomatonNode* f = e->nodes.back();
  EXPECT_EQ(f->out_edges.size(), 3u);
  ASSERT_EQ(e->initial_sets.size(), 3u);
  EXPECT_EQ(e->initial_sets.back(), SugarLocSet{f});
  EXPECT_FALSE(SugarAutomatonLocIsAccepting(e, f));
  Sugar_AutomatonFree(e);

  // Completion of {a, b} and {c}, and of a location without arcs.
  Sugar_Automaton_ptr x = Sugar_AutomatonCreate();
  SugarAutomatonNode* q0 = SugarAutomatonNewNode(x);
  SugarAutomatonNode* q1 = SugarAutomatonNewNode(x);
  SugarAutomatonNode* k = SugarAutomatonNewNode(x);
  SugarLiteral c{"c", 0};
  SugarAutomatonNewEdge(x, q0, {q1}, {&L.a, &L.b}, 0);
  SugarAutomatonNewEdge(x, q0, {q1}, {&c}, 0);
  SugarAutomatonAddAbortEdge(x, q0, k);
  SugarAutomatonAddAbortEdge(x, q1, k);
  EXPECT_EQ(arcs_of(x), "a&b | c | !c&!a | !c&!b | TRUE");
  Sugar_AutomatonFree(x);

  // Complement by completion of {a} and {!a, b}: four minterms over a, b;
  // a & b reaches only the first arc's destination.
  Sugar_Automaton_ptr y = Sugar_AutomatonCreate();
  SugarAutomatonNode* y0 = SugarAutomatonNewNode(y);
  SugarAutomatonNode* y1 = SugarAutomatonNewNode(y);
  SugarAutomatonNode* y2 = SugarAutomatonNewNode(y);
  SugarAutomatonNewEdge(y, y0, {y1}, {&L.a}, 0);
  SugarAutomatonNewEdge(y, y0, {y2}, {&L.na, &L.b}, 0);
  y->initial_sets = {{y0}};
  y->accepting = {y1};
  Sugar_Automaton_ptr n = SugarAutomatonNegateNFA(env.env, y);
  SugarAutomatonNode* n0 = n->nodes.front();
  std::string m;
  for (const SugarAutomatonEdge* me : n0->out_edges) {
    m += show(me->label) + "->";
    for (const SugarAutomatonNode* d : me->destinations) m += "q" + std::to_string(d->id);
    m += " ";
  }
  EXPECT_EQ(m, "!b&!a->q3 !b&a->q1 b&!a->q2 b&a->q1 ");
  // y2 is not accepting and has no arc: TRUE to the sink, accepting.
  SugarAutomatonNode* n2 = *std::next(n->nodes.begin(), 2);
  ASSERT_EQ(n2->out_edges.size(), 1u);
  EXPECT_EQ(show(n2->out_edges.front()->label), "TRUE");
  EXPECT_EQ(n2->out_edges.front()->destinations.front()->id, 3);
  EXPECT_TRUE(SugarAutomatonLocIsAccepting(n, n2));
  EXPECT_TRUE(n->symbols.empty());
  Sugar_AutomatonFree(n);
  Sugar_AutomatonFree(y);
}

}  // namespace

namespace {

// Expansion of s -{a,b}-> {x, y}, s -{a}-> {y}, s -{c}-> {s}, x and y with
// TRUE self-loops, y accepting. The arc labelled a reaches NODE_|_y, which
// holds y as its first set; the earlier arc labelled a & b reaches
// NODE_x_|_y, whose first set is {x}: the new arc does not subsume it.
TEST(SugarAutomaton, ExpansionSubsumptionReadsTheStoredSets)
{
  Labels L;
  SugarLiteral c{"c", 0};
  Sugar_Automaton_ptr in = Sugar_AutomatonCreate();
  SugarAutomatonNode* s = SugarAutomatonNewNode(in);
  SugarAutomatonNode* x = SugarAutomatonNewNode(in);
  SugarAutomatonNode* y = SugarAutomatonNewNode(in);
  SugarAutomatonNewEdge(in, s, {x, y}, {&L.a, &L.b}, 0);
  SugarAutomatonNewEdge(in, s, {y}, {&L.a}, 0);
  SugarAutomatonNewEdge(in, s, {s}, {&c}, 0);
  SugarAutomatonNewEdgeLoop(in, x);
  SugarAutomatonNewEdgeLoop(in, y);
  for (const char* n : {"a", "b", "c"}) SugarAutomatonInternSymbol(in, n);
  in->initial_sets = {{s}};
  in->accepting = {y};
  Sugar_Automaton_ptr e = Sugar_AutomatonExpand(in);
  ASSERT_EQ(e->initial_sets.size(), 1u);
  const SugarAutomatonNode* l = e->initial_sets[0][0];
  std::string arcs;
  for (const SugarAutomatonEdge* a : l->out_edges) arcs += (arcs.empty() ? "" : " | ") + show(a->label);
  EXPECT_EQ(arcs, "a&b | a | c");
  EXPECT_EQ(e->symbols.size(), 3u);
  Sugar_AutomatonFree(e);
  Sugar_AutomatonFree(in);

  // s -{a,b}-> {y, z} reaches NODE_|_y_z (accepting), then s -{a}-> {y}
  // reaches NODE_|_y, which subsumes it: the location left without incoming
  // arcs is freed and leaves the accepting list too.
  Sugar_Automaton_ptr in2 = Sugar_AutomatonCreate();
  SugarAutomatonNode* s2 = SugarAutomatonNewNode(in2);
  SugarAutomatonNode* y2 = SugarAutomatonNewNode(in2);
  SugarAutomatonNode* z2 = SugarAutomatonNewNode(in2);
  SugarAutomatonNewEdge(in2, s2, {y2, z2}, {&L.a, &L.b}, 0);
  SugarAutomatonNewEdge(in2, s2, {y2}, {&L.a}, 0);
  SugarAutomatonNewEdge(in2, s2, {s2}, {&c}, 0);
  SugarAutomatonNewEdgeLoop(in2, y2);
  SugarAutomatonNewEdgeLoop(in2, z2);
  for (const char* n : {"a", "b", "c"}) SugarAutomatonInternSymbol(in2, n);
  in2->initial_sets = {{s2}};
  in2->accepting = {y2, z2};
  Sugar_Automaton_ptr e2 = Sugar_AutomatonExpand(in2);
  EXPECT_EQ(e2->initial_sets[0][0]->out_edges.size(), 2u);
  for (const SugarAutomatonNode* n : e2->accepting)
    EXPECT_NE(std::find(e2->nodes.begin(), e2->nodes.end(), n), e2->nodes.end());
  Sugar_AutomatonFree(e2);
  Sugar_AutomatonFree(in2);
}

}  // namespace

namespace {

// Initial set {x, y}: x -a-> x (not accepting, self-loop: it owes a visit),
// y -!a-> y and y -b-> y (accepting). The initial location holds x in its
// first set, so it is not accepting; the combination a & !a yields no arc,
// a & b one arc, to the same pair.
TEST(SugarAutomaton, ExpansionSplitsTheInitialSetAndDropsContradictions)
{
  Labels L;
  Sugar_Automaton_ptr in = Sugar_AutomatonCreate();
  SugarAutomatonNode* x = SugarAutomatonNewNode(in);
  SugarAutomatonNode* y = SugarAutomatonNewNode(in);
  SugarAutomatonNewEdge(in, x, {x}, {&L.a}, 0);
  SugarAutomatonNewEdge(in, y, {y}, {&L.na}, 0);
  SugarAutomatonNewEdge(in, y, {y}, {&L.b}, 0);
  for (const char* n : {"a", "b"}) SugarAutomatonInternSymbol(in, n);
  in->initial_sets = {{y, x}};
  in->accepting = {y};
  Sugar_Automaton_ptr e = Sugar_AutomatonExpand(in);
  ASSERT_EQ(e->initial_sets.size(), 1u);
  ASSERT_EQ(e->initial_sets[0].size(), 1u);
  const SugarAutomatonNode* l = e->initial_sets[0][0];
  EXPECT_FALSE(SugarAutomatonLocIsAccepting(e, l));
  ASSERT_EQ(l->out_edges.size(), 1u);
  const SugarAutomatonEdge* arc = l->out_edges.front();
  EXPECT_EQ(show(arc->label), "a&b");
  ASSERT_EQ(arc->destinations.size(), 1u);
  EXPECT_EQ(arc->destinations.front(), l);
  EXPECT_EQ(e->nodes.size(), 1u);
  for (const SugarAutomatonNode* n : e->nodes) EXPECT_EQ(n->tag, 0);
  Sugar_AutomatonFree(e);
  Sugar_AutomatonFree(in);
}

// q0 -a-> {x, y}; x -TRUE-> {d1, d2}; y -TRUE-> {d1}; d1 -TRUE-> {f};
// d2 -b-> {f}; f accepting. x owes more than y (both d1 and d2), so the
// cleanup may drop y from the conjunction but not x: the third letter must
// satisfy b. Letters: a = 1, b = 2.
TEST(SugarAutomaton, PruningKeepsTheStrongerConjunct)
{
  Labels L;
  Sugar_Automaton_ptr m = Sugar_AutomatonCreate();
  SugarAutomatonNode* q0 = SugarAutomatonNewNode(m);
  SugarAutomatonNode* x = SugarAutomatonNewNode(m);
  SugarAutomatonNode* y = SugarAutomatonNewNode(m);
  SugarAutomatonNode* d1 = SugarAutomatonNewNode(m);
  SugarAutomatonNode* d2 = SugarAutomatonNewNode(m);
  SugarAutomatonNode* f = SugarAutomatonNewNode(m);
  SugarAutomatonNewEdge(m, q0, {x, y}, {&L.a}, 0);
  SugarAutomatonNewEdge(m, x, {d1, d2}, {&L.t}, 0);
  SugarAutomatonNewEdge(m, y, {d1}, {&L.t}, 0);
  SugarAutomatonNewEdge(m, d1, {f}, {&L.t}, 0);
  SugarAutomatonNewEdge(m, d2, {f}, {&L.b}, 0);
  m->initial_sets = {{q0}};
  m->accepting = {f};
  SugarAutomatonPruneLocs(m);
  EXPECT_TRUE(sugar_eval::accepts_finite(m, {1, 0, 2}));
  EXPECT_FALSE(sugar_eval::accepts_finite(m, {1, 0, 0}));
  Sugar_AutomatonFree(m);
}

}  // namespace

namespace {

// Label clean-up and arc merging per destination set, dead locations, and
// the merging of two equivalent locations into the one with the higher id.
TEST(SugarAutomaton, CleanupShapes)
{
  Labels L;
  // Per destination set: {a}/{!a} -> TRUE; {a,b}/{a,!b} -> {a}; {a}/{a,b}
  // keeps {a}. Step 1: {a,!a} and FALSE arcs go, {TRUE,a} keeps {a}.
  struct Case {
    std::vector<std::vector<SugarLiteral*>> labels;
    const char* arcs;
  } cases[] = {
      {{{&L.a}, {&L.na}}, "TRUE"},
      {{{&L.a, &L.b}, {&L.a, &L.nb}}, "a"},
      {{{&L.a}, {&L.a, &L.b}}, "a"},
      {{{&L.a, &L.na}, {&L.f}, {&L.t, &L.b}}, "b"},
  };
  for (const Case& c : cases) {
    Sugar_Automaton_ptr m = Sugar_AutomatonCreate();
    SugarAutomatonNode* q0 = SugarAutomatonNewNode(m);
    SugarAutomatonNode* q1 = SugarAutomatonNewNode(m);
    for (const auto& l : c.labels) SugarAutomatonNewEdge(m, q0, {q1}, SugarLabel(l.begin(), l.end()), 1);
    m->initial_sets = {{q0}};
    m->accepting = {q1};
    SugarAutomatonPruneLocs(m);
    EXPECT_EQ(arcs_of(m), c.arcs);
    Sugar_AutomatonFree(m);
  }
  // A location that reaches no accepting location takes its initial set
  // with it; without initial sets the automaton of no word is left.
  Sugar_Automaton_ptr d = Sugar_AutomatonCreate();
  SugarAutomatonNode* d0 = SugarAutomatonNewNode(d);
  SugarAutomatonNode* d1 = SugarAutomatonNewNode(d);
  SugarAutomatonNewEdge(d, d0, {d1}, {&L.a}, 0);
  d->initial_sets = {{d0}};
  SugarAutomatonPruneLocs(d);
  ASSERT_EQ(d->nodes.size(), 2u);
  EXPECT_EQ(d->nodes.front()->id, 2);
  EXPECT_TRUE(d->accepting.empty());
  EXPECT_EQ(arcs_of(d), "TRUE");
  ASSERT_EQ(d->initial_sets.size(), 1u);
  Sugar_AutomatonFree(d);
  // q1 and q2 both read a into q3: q1 is merged into q2 and the arc from q0
  // is redirected.
  Sugar_Automaton_ptr e = Sugar_AutomatonCreate();
  SugarAutomatonNode* e0 = SugarAutomatonNewNode(e);
  SugarAutomatonNode* e1 = SugarAutomatonNewNode(e);
  SugarAutomatonNode* e2 = SugarAutomatonNewNode(e);
  SugarAutomatonNode* e3 = SugarAutomatonNewNode(e);
  SugarAutomatonNewEdge(e, e0, {e1}, {&L.b}, 0);
  SugarAutomatonNewEdge(e, e0, {e2}, {&L.nb}, 0);
  SugarAutomatonNewEdge(e, e1, {e3}, {&L.a}, 0);
  SugarAutomatonNewEdge(e, e2, {e3}, {&L.a}, 0);
  e->initial_sets = {{e0}};
  e->accepting = {e3};
  SugarAutomatonPruneLocs(e);
  EXPECT_EQ(e->nodes.size(), 3u);
  EXPECT_EQ(std::find(e->nodes.begin(), e->nodes.end(), e1), e->nodes.end());
  ASSERT_EQ(e0->out_edges.size(), 1u);
  EXPECT_EQ(show(e0->out_edges.front()->label), "TRUE");
  EXPECT_EQ(e0->out_edges.front()->destinations.front(), e2);
  Sugar_AutomatonFree(e);
}

}  // namespace

// Tableau translation checked by meaning: for random LTL formulas with past
// operators and random lasso words over three atoms, the tableau (read back
// as an explicit transition system) has a fair run along the word exactly
// when an independent lasso evaluator says the word satisfies the formula.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "../node/pkg_test_env.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/ltl/ltl2smv.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/ustring.h"

namespace {

// Reads the car as a string without looking at the node type, so callers must pass a name atom and
// nothing else.
const char* text_of(node_ptr atom) { return UStringMgr_get_string_text((string_ptr)car(atom)); }

// ---------------------------------------------------------------- lassos
// A lasso word: letters[0..n-1], position n-1 continues at loop_start.
// Letter bit 0 is p, bit 1 q, bit 2 r.
struct Lasso {
  std::vector<int> letters;
  // Index in 0..n-1, so the loop has at least one letter. With letters {1, 2, 4} and loop_start 1
  // the word reads p, q, r, q, r, and so on.
  int loop_start;
};

// Counts past operators over the whole tree, which is an upper bound on how deeply they nest.
// lasso_satisfies uses it to decide how many loop copies to lay out. Atoms end the recursion
// because their car holds a string, not a formula.
int count_past(node_ptr f)
{
  if (f == nullptr) return 0;
  switch (node_get_type(f)) {
    case ATOM: case TRUEEXP: case FALSEEXP: return 0;
    case OP_PREC: case OP_NOTPRECNOT: case OP_HISTORICAL: case OP_ONCE: case SINCE:
      return 1 + count_past(car(f)) + count_past(cdr(f));
    default: return count_past(car(f)) + count_past(cdr(f));
  }
}

// Truth of f at every position of the word unrolled so that past values have
// become periodic; the last loop copy continues at its own start.
std::vector<char> eval_ltl(node_ptr f, const std::vector<int>& w, const std::vector<int>& succ)
{
  // Works bottom-up: each subformula gives a vector with one truth value per position. Past
  // operators look at i - 1 in the unrolled word, future operators follow succ, which closes the
  // loop.
  const size_t L = w.size();
  std::vector<char> v(L);
  auto sub = [&](node_ptr x) { return eval_ltl(x, w, succ); };
  switch (node_get_type(f)) {
    case TRUEEXP: v.assign(L, 1); break;
    case FALSEEXP: v.assign(L, 0); break;
    case ATOM: {
      // Holds only for the atoms p, q and r, whose letters map to bits 0, 1 and 2 of the word's
      // letter.
      const int bit = text_of(f)[0] - 'p';
      for (size_t i = 0; i < L; ++i) v[i] = (w[i] >> bit) & 1;
      break;
    }
    case NOT: { auto a = sub(car(f)); for (size_t i = 0; i < L; ++i) v[i] = !a[i]; break; }
    case AND: case OR: case IMPLIES: case IFF: case XOR: {
      auto a = sub(car(f));
      auto b = sub(cdr(f));
      for (size_t i = 0; i < L; ++i) {
        switch (node_get_type(f)) {
          case AND: v[i] = a[i] && b[i]; break;
          case OR: v[i] = a[i] || b[i]; break;
          case IMPLIES: v[i] = !a[i] || b[i]; break;
          case IFF: v[i] = a[i] == b[i]; break;
          default: v[i] = a[i] != b[i]; break;
        }
      }
      break;
    }
    case OP_NEXT: { auto a = sub(car(f)); for (size_t i = 0; i < L; ++i) v[i] = a[succ[i]]; break; }
    case OP_PREC: case OP_NOTPRECNOT: {
      auto a = sub(car(f));
      // Position 0 has no predecessor, and this is the one place where the two operators differ:
      // OP_PREC is false there, OP_NOTPRECNOT is true.
      v[0] = node_get_type(f) == OP_NOTPRECNOT;
      for (size_t i = 1; i < L; ++i) v[i] = a[i - 1];
      break;
    }
    case OP_ONCE: case OP_HISTORICAL: {
      auto a = sub(car(f));
      const bool once = node_get_type(f) == OP_ONCE;
      v[0] = a[0];
      // The running value carries the whole history, so one forward pass is enough. It must go
      // from low to high, since v[i - 1] has to be final before v[i] reads it.
      for (size_t i = 1; i < L; ++i) v[i] = once ? (a[i] || v[i - 1]) : (a[i] && v[i - 1]);
      break;
    }
    case SINCE: {
      auto a = sub(car(f));
      auto b = sub(cdr(f));
      v[0] = b[0];
      // Recurrence for a S b: b holds now, or a holds now and the since already held one step
      // earlier. At position 0 only b can make it true.
      for (size_t i = 1; i < L; ++i) v[i] = b[i] || (a[i] && v[i - 1]);
      break;
    }
    case UNTIL: case OP_FUTURE: case OP_GLOBAL: {
      // a U b as a least fixpoint on the lasso graph; G a = !(TRUE U !a).
      const int t = node_get_type(f);
      // With a true everywhere, F b is evaluated as TRUE U b. For G the operand is negated here
      // and the result is negated again after the loop.
      std::vector<char> a(L, 1), b;
      if (t == UNTIL) { a = sub(car(f)); b = sub(cdr(f)); }
      else b = sub(car(f));
      if (t == OP_GLOBAL) for (auto& x : b) x = !x;
      // Starting from false makes this the least fixpoint. If a holds around the whole loop and b
      // never does, the value stays false; starting from true would wrongly keep it true.
      v.assign(L, 0);
      for (bool changed = true; changed;) {
        changed = false;
        // Going backwards carries a value through the word in one sweep, but the last position
        // reads the loop start, which may change later in that sweep. With a = 1 1 1, b = 0 1 0
        // and succ = 1 2 0, the first sweep gives 1 1 0, the second 1 1 1, and the third changes
        // nothing.
        for (size_t k = L; k-- > 0;) {
          const char nv = b[k] || (a[k] && v[succ[k]]);
          if (nv != v[k]) { v[k] = nv; changed = true; }
        }
      }
      if (t == OP_GLOBAL) for (auto& x : v) x = !x;
      break;
    }
    default: ADD_FAILURE() << "unexpected node " << node_get_type(f);
  }
  return v;
}

bool lasso_satisfies(node_ptr f, const Lasso& w)
{
  const int n = (int)w.letters.size();
  const int m = n - w.loop_start;
  // Each nested past operator may need one more pass round the loop before its values repeat. The
  // copies beyond that make the last one agree with the one before it, so jumping back to its
  // start is faithful.
  const int copies = count_past(f) + 2;
  std::vector<int> word(w.letters.begin(), w.letters.begin() + w.loop_start);
  for (int c = 0; c < copies; ++c) {
    for (int i = w.loop_start; i < n; ++i) word.push_back(w.letters[i]);
  }
  const int L = (int)word.size();
  std::vector<int> succ(L);
  // The last position goes back m places, to the start of the last copy and not of the first. With
  // n = 3, loop_start = 1 and one past operator, m = 2, there are 3 copies, L = 7 and succ[6] = 5.
  for (int i = 0; i < L; ++i) succ[i] = i + 1 < L ? i + 1 : L - m;
  // A word satisfies a formula when the formula holds at its first position.
  return eval_ltl(f, word, succ)[0];
}

// -------------------------------------------------------------- tableau
// The module read back: variables, defines and the constraint sections,
// compiled to postfix programs over a state word (bits 0-2 the letter, bit
// 3+i tableau variable i; the next state in bits 16 and up).
struct Tableau {
  // Maps each variable name to an index 0..k-1 in order of first appearance; the index fixes its
  // bit in the state word.
  std::map<std::string, int> var_index;
  std::map<std::string, node_ptr> defines;
  // Entries of init and of trans are conjoined, while each justice entry must separately hold
  // infinitely often.
  std::vector<node_ptr> init, trans, justice;
};

enum Op : int { kConst0, kConst1, kBit, kNot, kAnd, kOr, kEq, kXor };
struct Instr {
  Op op;
  // Bit number in the state word for kBit; the other operations ignore it.
  int arg;
};
using Program = std::vector<Instr>;

void collect_section(Tableau& t, node_ptr s)
{
  switch (node_get_type(s)) {
    case VAR:
      // Only the name is read from each declaration. The type is ignored, so each variable takes
      // exactly one bit.
      for (node_ptr l = car(s); l != nullptr; l = cdr(l)) {
        const std::string name = text_of(car(car(l)));
        // A name met again keeps its first index, which leaves the indices without gaps.
        if (!t.var_index.count(name)) {
          const int idx = (int)t.var_index.size();
          t.var_index[name] = idx;
        }
      }
      break;
    case DEFINE:
      for (node_ptr l = car(s); l != nullptr; l = cdr(l)) t.defines[text_of(car(car(l)))] = cdr(car(l));
      break;
    case INIT: t.init.push_back(car(s)); break;
    case TRANS: t.trans.push_back(car(s)); break;
    case JUSTICE: t.justice.push_back(car(s)); break;
    default: ADD_FAILURE() << "unexpected section " << node_get_type(s);
  }
}

Tableau read_module(node_ptr module)
{
  EXPECT_EQ(MODULE, node_get_type(module));
  Tableau t;
  // The car of the module node carries its name and the cdr the list of sections, visited in
  // order.
  for (node_ptr l = cdr(module); l != nullptr; l = cdr(l)) collect_section(t, car(l));
  return t;
}

void compile(const Tableau& t, node_ptr e, int shift, Program& out)
{
  switch (node_get_type(e)) {
    case TRUEEXP: out.push_back({kConst1, 0}); return;
    case FALSEEXP: out.push_back({kConst0, 0}); return;
    case ATOM: {
      const std::string name = text_of(e);
      // Names are looked up as tableau variables first, then as defines, and only then as letters.
      // Variable 2 is bit 5 in the current state and bit 21 under NEXT.
      if (auto it = t.var_index.find(name); it != t.var_index.end()) {
        out.push_back({kBit, shift + 3 + it->second});
      } else if (auto d = t.defines.find(name); d != t.defines.end()) {
        // Defines are expanded in place with the caller's shift, so NEXT of a define reads its
        // whole body in the next state. This relies on defines not referring to themselves.
        compile(t, d->second, shift, out);
      } else {
        ASSERT_EQ(1u, name.size()) << name;
        out.push_back({kBit, shift + (name[0] - 'p')});
      }
      return;
    }
    case NEXT: compile(t, car(e), 16, out); return;
    case NOT: compile(t, car(e), shift, out); out.push_back({kNot, 0}); return;
    case AND: case OR: case IFF: case EQUAL: case XNOR: case XOR: case NOTEQUAL: case IMPLIES: {
      compile(t, car(e), shift, out);
      // An implication becomes !a | b. The negation has to be emitted before the right operand is
      // compiled, while the left operand is still on top of the stack.
      if (node_get_type(e) == IMPLIES) out.push_back({kNot, 0});
      compile(t, cdr(e), shift, out);
      const int ty = node_get_type(e);
      out.push_back({ty == AND ? kAnd : (ty == OR || ty == IMPLIES) ? kOr : (ty == XOR || ty == NOTEQUAL) ? kXor : kEq, 0});
      return;
    }
    default: FAIL() << "unexpected tableau node " << node_get_type(e);
  }
}

bool run(const Program& p, uint32_t s)
{
  // The program must be non-empty and never hold more than 64 values at once. A left-nested chain
  // needs two slots, a right-nested one needs a slot per level.
  bool st[64];
  int sp = 0;
  for (const Instr& i : p) {
    switch (i.op) {
      case kConst0: st[sp++] = false; break;
      case kConst1: st[sp++] = true; break;
      case kBit: st[sp++] = (s >> i.arg) & 1; break;
      case kNot: st[sp - 1] = !st[sp - 1]; break;
      // The right operand is on top: lowering sp pops it, and the result overwrites the left
      // operand. For p & q with s = 3 the stack goes 1, then 1 1, then 1.
      case kAnd: --sp; st[sp - 1] = st[sp - 1] && st[sp]; break;
      case kOr: --sp; st[sp - 1] = st[sp - 1] || st[sp]; break;
      case kEq: --sp; st[sp - 1] = st[sp - 1] == st[sp]; break;
      case kXor: --sp; st[sp - 1] = st[sp - 1] != st[sp]; break;
    }
  }
  return st[0];
}

struct CompiledTableau {
  // Number of tableau variables, so a tableau has 2^k valuations.
  int k = 0;
  std::vector<Program> init, trans, justice;
};

CompiledTableau compile_tableau(const Tableau& t)
{
  CompiledTableau c;
  c.k = (int)t.var_index.size();
  for (auto* pair : {&t.init, &t.trans, &t.justice}) {
    // The address of the source list selects the matching destination list.
    auto& dst = pair == &t.init ? c.init : pair == &t.trans ? c.trans : c.justice;
    for (node_ptr e : *pair) {
      dst.emplace_back();
      compile(t, e, 0, dst.back());
    }
  }
  return c;
}

bool all(const std::vector<Program>& ps, uint32_t s)
{
  // An empty list gives true, so a tableau without INIT entries may start in any valuation.
  for (const Program& p : ps) if (!run(p, s)) return false;
  return true;
}

// The program on 64 states at once, lane j of the result for the state
// word `s` with next-state tableau variables base + j (bits 19 and up);
// the other bits of the word are the same in every lane.
uint64_t run_lanes(const Program& p, uint32_t s, uint32_t base)
{
  // In mask v, lane j holds bit v of j, so the six masks together spell out the 64 values of the
  // lowest six next-state variables.
  static const uint64_t kLaneBit[6] = {0xAAAAAAAAAAAAAAAAull, 0xCCCCCCCCCCCCCCCCull, 0xF0F0F0F0F0F0F0F0ull,
                                       0xFF00FF00FF00FF00ull, 0xFFFF0000FFFF0000ull, 0xFFFFFFFF00000000ull};
  uint64_t st[64];
  int sp = 0;
  for (const Instr& i : p) {
    switch (i.op) {
      case kConst0: st[sp++] = 0; break;
      case kConst1: st[sp++] = ~0ull; break;
      case kBit: {
        // Bit 19 is 16 for the next state plus 3 for its letter, so v is the index of a next-state
        // tableau variable. A negative v means the current state or the next letter, which come
        // from s.
        const int v = i.arg - 19;
        if (v >= 0 && v < 6) st[sp++] = kLaneBit[v];
        else if (v >= 6) st[sp++] = ((base >> v) & 1) ? ~0ull : 0;
        else st[sp++] = ((s >> i.arg) & 1) ? ~0ull : 0;
        break;
      }
      case kNot: st[sp - 1] = ~st[sp - 1]; break;
      case kAnd: --sp; st[sp - 1] &= st[sp]; break;
      case kOr: --sp; st[sp - 1] |= st[sp]; break;
      case kEq: --sp; st[sp - 1] = ~(st[sp - 1] ^ st[sp]); break;
      case kXor: --sp; st[sp - 1] ^= st[sp]; break;
    }
  }
  return st[0];
}

// Whether the product of the word with the tableau has a fair path: a
// greatest fixpoint over the reachable product states (Emerson-Lei).
bool tableau_accepts(const CompiledTableau& c, const Lasso& w)
{
  const int n = (int)w.letters.size();
  const int V = 1 << c.k;
  // Product nodes are numbered position * V + valuation. With k = 2, node 6 is position 1 with
  // valuation 2, and state() puts that valuation in bits 3 and up, above the letter.
  const int N = n * V;
  auto state = [&](int node) { return (uint32_t)w.letters[node / V] | ((uint32_t)(node % V) << 3); };
  std::vector<std::vector<int>> succ(N), pred(N);
  // The successors of a: the next-state variables taken 64 at a time.
  for (int a = 0; a < N; ++a) {
    const int pos = a / V;
    const int npos = pos + 1 < n ? pos + 1 : w.loop_start;
    // The next letter is fixed by the word, so only the next tableau variables remain open. The
    // current variables must stay below bit 16, which the callers' limit on k ensures.
    const uint32_t word = state(a) | ((uint32_t)w.letters[npos] << 16);
    for (int base = 0; base < V; base += 64) {
      // With fewer than 64 valuations the unused lanes are masked off: V = 8 gives 255. The full
      // case is separate because shifting a 64-bit value by 64 is undefined.
      uint64_t lanes = V - base >= 64 ? ~0ull : (1ull << (V - base)) - 1;
      for (const Program& p : c.trans) lanes &= run_lanes(p, word, (uint32_t)base);
      // Visits the surviving lanes from the lowest, clearing one bit per step. With lanes 1010 in
      // binary, npos = 2, V = 8 and base = 0, the successors are 17 and 19.
      for (; lanes != 0; lanes &= lanes - 1) {
        const int b = npos * V + base + __builtin_ctzll(lanes);
        succ[a].push_back(b);
        pred[b].push_back(a);
      }
    }
  }
  std::vector<char> reach(N, 0);
  std::vector<int> stack;
  // Nodes 0..V-1 are the ones at position 0, so here the node number is the valuation itself.
  for (int v = 0; v < V; ++v) {
    if (all(c.init, state(v))) { reach[v] = 1; stack.push_back(v); }
  }
  while (!stack.empty()) {
    int a = stack.back();
    stack.pop_back();
    for (int b : succ[a]) if (!reach[b]) { reach[b] = 1; stack.push_back(b); }
  }
  // States with at least one successor in x, found through the predecessor lists.
  auto ex = [&](const std::vector<char>& x) {
    std::vector<char> r(N, 0);
    for (int b = 0; b < N; ++b) if (x[b]) for (int a : pred[b]) r[a] = 1;
    return r;
  };
  std::vector<char> z = reach;
  while (true) {
    std::vector<char> nz = z;
    std::vector<std::vector<char>> targets;
    // Without justice entries any infinite path is fair. Using z itself as the target then leaves
    // the plain condition of having a successor that stays in z.
    if (c.justice.empty()) targets.push_back(z);
    for (const Program& j : c.justice) {
      std::vector<char> t(N, 0);
      // Only the current half of the state word is filled in, so a justice entry may not use NEXT.
      for (int a = 0; a < N; ++a) t[a] = z[a] && run(j, state(a));
      targets.push_back(t);
    }
    for (auto& t : targets) {
      // E[z U t] then one step back.
      std::vector<char> r = t;
      for (bool changed = true; changed;) {
        changed = false;
        auto p = ex(r);
        // Grows r backwards from the target, through states of z only, until no state can be
        // added.
        for (int a = 0; a < N; ++a) if (!r[a] && z[a] && p[a]) { r[a] = 1; changed = true; }
      }
      auto p = ex(r);
      // The extra step back demands a real successor. Without it a target state with no outgoing
      // transition would count as reaching itself and survive.
      for (int a = 0; a < N; ++a) nz[a] = nz[a] && p[a];
    }
    // nz only ever loses states relative to z, so the iteration must end.
    if (nz == z) break;
    z = nz;
  }
  // With loop_start 0 a node found here may be a non-initial one reached by going round the loop.
  // The answer is unaffected, since the initial state that leads to it then has a fair path too.
  for (int v = 0; v < V; ++v) if (z[v] && reach[v]) return true;
  return false;
}

// ------------------------------------------------------------- fixture
class Ltl2SmvTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for every test, so symbols declared in one test are not
  // carried into another.
  PkgTestEnv t_;
  SymbTable_ptr st() const { return (SymbTable_ptr)TarvoEnv_get_value(t_.env, ENV_SYMB_TABLE); }
  node_ptr p() const { return t_.atom("p"); }
  node_ptr q() const { return t_.atom("q"); }
  node_ptr r() const { return t_.atom("r"); }
  node_ptr op(int type, node_ptr a, node_ptr b = nullptr) const { return t_.find(type, a, b); }

  node_ptr random_formula(std::mt19937& rng, int depth) const
  {
    std::uniform_int_distribution<int> leaf(0, 9);
    // depth bounds the nesting, and inner levels also stop early one time in five. Leaves are p, q
    // and r with weight 3 each and TRUE with weight 1.
    if (depth == 0 || rng() % 5 == 0) {
      const int l = leaf(rng);
      if (l == 9) return t_.find(TRUEEXP);
      return l < 3 ? p() : l < 6 ? q() : r();
    }
    static const int unary[] = {NOT, OP_NEXT, OP_GLOBAL, OP_FUTURE, OP_PREC, OP_NOTPRECNOT, OP_HISTORICAL, OP_ONCE};
    // UNTIL and SINCE are listed twice to be drawn twice as often as each of the other binary
    // operators.
    static const int binary[] = {AND, OR, IMPLIES, IFF, XOR, UNTIL, SINCE, UNTIL, SINCE};
    if (rng() % 2 == 0) return op(unary[rng() % 8], random_formula(rng, depth - 1));
    return op(binary[rng() % 9], random_formula(rng, depth - 1), random_formula(rng, depth - 1));
  }

  static Lasso random_lasso(std::mt19937& rng)
  {
    Lasso w;
    // One to four letters with a loop start anywhere among them, so single-letter loops and words
    // without a prefix both occur.
    const int n = 1 + (int)(rng() % 4);
    for (int i = 0; i < n; ++i) w.letters.push_back((int)(rng() % 8));
    w.loop_start = (int)(rng() % n);
    return w;
  }

  static int count_sections(node_ptr module, int type)
  {
    int c = 0;
    for (node_ptr l = cdr(module); l != nullptr; l = cdr(l)) c += node_get_type(car(l)) == type;
    return c;
  }
  static int count_list(node_ptr module, int type)
  {
    int c = 0;
    for (node_ptr l = cdr(module); l != nullptr; l = cdr(l)) {
      // Adds up list lengths, so the result does not depend on how entries are spread over
      // sections. It fits only sections whose car is a list, such as VAR and DEFINE.
      if (node_get_type(car(l)) == type) c += llength(car(car(l)));
    }
    return c;
  }
};

TEST_F(Ltl2SmvTest, TableauAcceptsExactlyTheLassoWordsOfTheFormula)
{
  // The fixed seed makes a run repeatable, so the round and word number in a failure message lead
  // back to the same case.
  std::mt19937 rng(19);
  const int flag_sets[] = {0, 4, 12, 1 | 4, 1 | 8};
  int checked = 0, accepted = 0;
  // At most 300 * 5 * 12 = 18000 comparisons. The lower bound on checked after the loop limits how
  // many may be lost to skipped tableaux.
  for (int round = 0; round < 300; ++round) {
    node_ptr f = random_formula(rng, 3);
    std::vector<Lasso> words;
    for (int i = 0; i < 12; ++i) words.push_back(random_lasso(rng));
    std::vector<char> expected;
    // Computed once per word, because the flags may change the shape of the tableau but not the
    // words it accepts.
    for (const Lasso& w : words) expected.push_back(lasso_satisfies(f, w));
    for (int flags : flag_sets) {
      node_ptr module = ltl2smv_core_extended(st(), (unsigned)round, f, nullptr, flags, nullptr, nullptr);
      CompiledTableau c = compile_tableau(read_module(module));
      // Keeps the explicit product small: at most 4 * 256 = 1024 nodes.
      if (c.k > 8) continue;
      for (size_t i = 0; i < words.size(); ++i) {
        const bool got = tableau_accepts(c, words[i]);
        ASSERT_EQ((bool)expected[i], got) << "round " << round << " flags " << flags << " word #" << i;
        ++checked;
        accepted += got;
      }
    }
  }
  // Both verdicts occur often enough for the comparison to mean something.
  EXPECT_GT(checked, 10000);
  EXPECT_GT(accepted, checked / 5);
  EXPECT_LT(accepted, checked * 4 / 5);
}

TEST_F(Ltl2SmvTest, FutureGivesOneVariableDefineTransAndJustice)
{
  node_ptr module = ltl2smv(st(), 3, op(OP_FUTURE, p()));
  EXPECT_STREQ("ltl_spec_3", text_of(car(car(module))));
  EXPECT_EQ(1, count_list(module, VAR));
  EXPECT_EQ(1, count_list(module, DEFINE));
  EXPECT_EQ(1, count_sections(module, TRANS));
  EXPECT_EQ(1, count_sections(module, JUSTICE));
  Tableau t = read_module(module);
  ASSERT_EQ(1u, t.defines.size());
  EXPECT_EQ("LTL_3_SPECF_0", t.defines.begin()->first);
  // The INIT asserts the name of F p; G p asserts its negation.
  ASSERT_EQ(1u, t.init.size());
  EXPECT_STREQ("LTL_3_SPECF_0", text_of(t.init[0]));
  Tableau g = read_module(ltl2smv(st(), 3, op(OP_GLOBAL, p())));
  ASSERT_EQ(1u, g.init.size());
  EXPECT_EQ(NOT, node_get_type(g.init[0]));
}

// A bounded operator given to the translator is unrolled first: F [1,2] p
// is X (p | X p), two next-state names and no justice.
TEST_F(Ltl2SmvTest, BoundedOperatorsAreUnrolled)
{
  // The range goes into the second child of OP_FUTURE, which is null for the unbounded operator.
  node_ptr range = op(TWODOTS, t_.num(1),
                      t_.num(2));
  node_ptr module = ltl2smv(st(), 1, op(OP_FUTURE, p(), range));
  EXPECT_EQ(2, count_list(module, VAR));
  EXPECT_EQ(0, count_sections(module, JUSTICE));
}

TEST_F(Ltl2SmvTest, PastVariablesStartFalseUnlessAsked)
{
  node_ptr f = op(SINCE, p(), q());
  // One INIT asserts the formula and the other fixes the start value of the variable that stands
  // for the past operator.
  EXPECT_EQ(2, count_sections(ltl2smv(st(), 0, f), INIT));
  Ltl2SmvTableauVars vars{nullptr, nullptr};
  node_ptr m = ltl2smv_core_extended(st(), 0, f, nullptr, 4 | 16 | 2, &vars, nullptr);
  EXPECT_EQ(1, count_sections(m, INIT));
  ASSERT_NE(nullptr, vars.past_vars);
  EXPECT_EQ(1, NodeList_get_length(vars.past_vars));
  EXPECT_EQ(0, NodeList_get_length(vars.future_vars));
  // The translator fills in both lists and the caller has to destroy them, including the empty
  // one.
  NodeList_destroy(vars.past_vars);
  NodeList_destroy(vars.future_vars);
}

TEST_F(Ltl2SmvTest, JusticeOfUntilsUnderNegation)
{
  node_ptr f = op(NOT, op(UNTIL, p(), q()));
  // Under the negation only a false until is asked for, and falsity promises no future event, so
  // the default translation can drop the justice. Flags 0 keep it.
  EXPECT_EQ(0, count_sections(ltl2smv(st(), 0, f), JUSTICE));
  EXPECT_EQ(1, count_sections(ltl2smv_core_extended(st(), 0, f, nullptr, 0, nullptr, nullptr), JUSTICE));
  // Single justice without any justice entry: the one fairness name is TRUE.
  Tableau s = read_module(ltl2smv_single_justice(st(), 0, op(OP_NEXT, p())));
  ASSERT_EQ(1u, s.justice.size());
  EXPECT_STREQ("LTL_0_SPECF__one_fairness", text_of(s.justice[0]));
  // TRUE holds in every state, so this justice excludes no path.
  EXPECT_EQ(TRUEEXP, node_get_type(s.defines["LTL_0_SPECF__one_fairness"]));
}

TEST_F(Ltl2SmvTest, SharedSubformulasAndDeclaredNames)
{
  node_ptr fp = op(OP_FUTURE, p());
  node_ptr m = ltl2smv(st(), 0, op(OR, fp, op(OP_NEXT, fp)));
  EXPECT_EQ(1, count_sections(m, JUSTICE));
  // X(F p) is the very node whose name the until uses for its next value.
  EXPECT_EQ(1, count_list(m, VAR));

  SymbLayer_ptr layer = SymbTable_create_layer(st(), "model", SYMB_LAYER_POS_BOTTOM);
  // Takes the first name the translator would generate, so it has to move on to index 1.
  SymbLayer_declare_state_var(layer, t_.find(DOT, nullptr, t_.atom("N_0_I_0")), SymbTablePkg_boolean_type(t_.env));
  Ltl2SmvPrefixes pre{"N_", "_I_", "M_"};
  node_ptr m2 = ltl2smv_core_extended(st(), 0, fp, &pre, 4, nullptr, nullptr);
  EXPECT_STREQ("M_0", text_of(car(car(m2))));
  Tableau t = read_module(m2);
  EXPECT_FALSE(t.var_index.count("N_0_I_0"));
  EXPECT_EQ(1u, t.defines.count("N_0_I_1"));
}

TEST_F(Ltl2SmvTest, SafetyTranslationHasNoJusticeAndASafetyFormula)
{
  // Flattened names, as the negation normal form expects them.
  node_ptr a = t_.find(DOT, nullptr, p());
  node_ptr b = t_.find(DOT, nullptr, q());
  node_ptr safety = nullptr;
  node_ptr m = safetyltl2smv(st(), 0, op(OP_GLOBAL, op(OP_NEXT, a)), &safety);
  EXPECT_EQ(0, count_sections(m, JUSTICE));
  ASSERT_NE(nullptr, safety);
  EXPECT_NE(FALSEEXP, node_get_type(safety));
  // A negated until becomes a release in negation normal form.
  m = safetyltl2smv(st(), 0, op(NOT, op(UNTIL, a, b)), &safety);
  EXPECT_EQ(0, count_sections(m, JUSTICE));
  EXPECT_EQ(1, count_list(m, VAR));
  // A bare atom yields FALSEEXP through the same parameter, which shows that the inequality
  // checked earlier tells formulas apart.
  safetyltl2smv(st(), 0, a, &safety);
  EXPECT_EQ(FALSEEXP, node_get_type(safety));
}

TEST_F(Ltl2SmvTest, SeveralFormulasGiveOneModuleEach)
{
  NodeList_ptr fs = NodeList_create();
  NodeList_append(fs, op(OP_FUTURE, p()));
  NodeList_append(fs, op(OP_GLOBAL, q()));
  NodeList_ptr ms = ltl2smv_core_multiple(st(), 5, fs, nullptr, 4, nullptr);
  ASSERT_EQ(2, NodeList_get_length(ms));
  ListIter_ptr i = NodeList_get_first_iter(ms);
  node_ptr m1 = (node_ptr)NodeList_get_elem_at(ms, i);
  // Modules come back in the order of the formulas, and both carry the same id in their name.
  node_ptr m2 = (node_ptr)NodeList_get_elem_at(ms, ListIter_get_next(i));
  EXPECT_STREQ("ltl_spec_5", text_of(car(car(m1))));
  EXPECT_STREQ("ltl_spec_5", text_of(car(car(m2))));
  EXPECT_EQ(1, count_sections(m1, JUSTICE));
  EXPECT_EQ(0, count_sections(m2, JUSTICE));  // the until of G q sits under a NOT
  NodeList_destroy(ms);
  NodeList_destroy(fs);
}

TEST_F(Ltl2SmvTest, LongConjunctionsTranslateInLinearSize)
{
  // A deep chain of conjunctions over distinct eventualities, and the same
  // eventuality repeated: one name and one justice per distinct subformula.
  const int n = 3000;
  node_ptr f = nullptr, g = nullptr;
  for (int i = 0; i < n; ++i) {
    node_ptr fi = op(OP_FUTURE, t_.atom(("p" + std::to_string(i)).c_str()));
    f = f == nullptr ? fi : op(AND, f, fi);
    // g has 3000 conjuncts but a single distinct eventuality, so its justice count must not grow
    // with its length.
    g = g == nullptr ? op(OP_FUTURE, p()) : op(AND, g, op(OP_NEXT, op(OP_FUTURE, p())));
  }
  node_ptr m = ltl2smv(st(), 0, f);
  EXPECT_EQ(n, count_sections(m, JUSTICE));
  EXPECT_EQ(n, count_list(m, VAR));
  node_ptr mg = ltl2smv(st(), 0, g);
  EXPECT_EQ(1, count_sections(mg, JUSTICE));
}

TEST_F(Ltl2SmvTest, OperatorsOutsideTheLogicAreRefused)
{
  for (int type : {RELEASES, AG, EX, TRIGGERED}) {
    // RELEASES and TRIGGERED are built with two operands, AG and EX with one.
    node_ptr f = op(type, p(), type == RELEASES || type == TRIGGERED ? q() : nullptr);
    EXPECT_TRUE(t_.fails([&] { ltl2smv(st(), 0, f); }));
    EXPECT_NE(std::string::npos, t_.take_err().find("Unexpected expression found during normalise_formula: "));
  }
  // Here the refused operator sits below an accepted one, so the check has to reach nested nodes
  // as well.
  EXPECT_TRUE(t_.fails([&] { ltl2smv(st(), 0, op(OP_NEXT, op(NEXT, p()))); }));
  // The environment is clean again: a later translation works.
  EXPECT_EQ(1, count_sections(ltl2smv(st(), 0, op(OP_FUTURE, p())), JUSTICE));
  // No entry may stay under this key once a translation has returned.
  EXPECT_FALSE(TarvoEnv_has_value(t_.env, "l2sDefDecl"));
}

}  // namespace

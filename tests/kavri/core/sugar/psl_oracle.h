// A direct evaluator of PSL on lasso words, for tests: SERE matches as the
// set of their lengths from a position (up to K letters), properties from
// the meaning of each operator; random PSL formulas and SEREs over the
// atoms a, b and c; and a walk over every lasso word of length 1 to 4.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tarvo/core/node/pkg_test_env.h"
#include "tarvo/core/node/psl/pslNode.h"
#include "tarvo/core/utils/symbols.h"
#include "kavri/core/sugar/sugarMemo.h"
#include "kavri/core/sugar/sugarPrint.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/ltl/ltl.h"
#include "tarvo/core/mc/model_env.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/prob/prop/PropDb.h"

namespace psl_oracle {

constexpr unsigned K = 40;  // longest SERE match considered (see below)
using Lengths = uint64_t;   // bit k: a match of length k

// Letters are sets of atoms (bit 0 a, bit 1 b, bit 2 c), or the letters
// that satisfy every Boolean (kTop) or none (kBottom), which the meaning of
// abort and of negation over them use.
constexpr unsigned kTop = 8, kBottom = 16;

struct Lasso {
  std::vector<unsigned> w;
  unsigned loop = 0;
  unsigned n() const { return (unsigned)w.size(); }
  unsigned succ(unsigned i) const { return i + 1 < n() ? i + 1 : loop; }
  // succ applied k times to i: straight on to the last letter, then round
  // the loop.
  unsigned pos(unsigned i, unsigned k) const
  {
    if (i + k < n()) return i + k;
    return loop + (i + k - n()) % (n() - loop);
  }
  // Enough positions from i to meet every reachable one and go round once.
  std::vector<unsigned> path(unsigned i) const
  {
    std::vector<unsigned> p;
    for (unsigned k = 0; k < 2 * n() + 1; ++k, i = succ(i)) p.push_back(i);
    return p;
  }
};

class PslOracle : public ::testing::Test {
 protected:
  // The package's memo tables live as long as the environment's fixture.
  PslOracle() { SugarTarvo_Init(t.env); }
  ~PslOracle() override { SugarTarvo_Quit(t.env); }
  PkgTestEnv t;
  // The atoms of the letters, found once: every Boolean read compares with them.
  node_ptr atom_a = t.atom("a"), atom_b = t.atom("b");
  std::map<std::string, node_ptr> atoms;  // printed propositional text -> node
  std::map<node_ptr, unsigned> extra;     // other atoms: bit i when true at position i

  node_ptr mk(int op, node_ptr l = nullptr, node_ptr r = nullptr) { return t.find(op, l, r); }
  // The PSL printer's text of e. The operators it does not take (the
  // existential suffix operator, release, an infinite bound, ...) stand in
  // it as atoms named by their own text, so that a message can show every
  // formula the rewritings make.
  std::string text(node_ptr e)
  {
    if (e == nullptr) return "";
    char* s = psl_node_sprint_expr(t.env, printable(e));
    std::string r = s;
    free(s);
    return r;
  }
  node_ptr printable(node_ptr e)
  {
    if (e == nullptr) return e;
    const int op = node_get_type(e);
    node_ptr l = car(e), r = cdr(e);
    auto both = [&] { return mk(op, printable(l), printable(r)); };
    switch (op) {
      case ATOM: case NUMBER: case DOT: case ARRAY: case TRUEEXP: case FALSEEXP: case BOOLEAN: case CASE:
      case PSL_FORALL:
        return e;
      // Pairs the printer takes apart without printing them.
      case COLON: case COMMA: return both();
      case PSL_SEREREPEATED:
        return mk(op, l == nullptr ? nullptr : mk(node_get_type(l), printable(car(l)), cdr(l)), printable(r));
      case PSL_SUFFIX_OVERLAP: case PSL_SUFFIX_NONOVERLAP: return mk(op, both_of(l), r);
      case CONTEXT: case CONS: case IMPLIES: case IFF: case OR: case AND: case NOT: case EX: case AX: case EF:
      case AF: case EG: case AG: case OP_GLOBAL: case OP_FUTURE: case UNTIL: case EU: case AU: case UMINUS:
      case PSL_CARET: case PSL_EQEQ: case PSL_TILDE: case PSL_RANGE: case PSL_REPLPROP: case PSL_2PIPE:
      case PSL_2AMPERSAND: case PSL_W:
        return both();
      default: break;
    }
    if ((op >= EQUAL && op <= DIVIDE) || (op >= PSL_SEREBRACKETS && op <= PSL_SERECOMPOUND) ||
        (op >= PSL_ALWAYS && op <= PSL_ABORT) || op == PSL_X_STRONG || op == PSL_X)
      return both();
    std::string name;
    if (op == PSL_SUFFIX_DIAMOND) {
      name = "(" + text(car(l)) + "<>->" + text(cdr(l)) + (r != nullptr ? "!)" : ")");
    } else if (op == PSL_INF) {
      name = "inf";
    } else if (op == RELEASES) {
      name = "(" + text(l) + " releases " + text(r) + ")";
    } else {
      name = std::to_string(op) + "(" + (l == nullptr ? "-" : text(l)) + ", " + (r == nullptr ? "-" : text(r)) + ")";
    }
    return t.atom(name.c_str());
  }
  node_ptr both_of(node_ptr pair) { return pair == nullptr ? pair : mk(node_get_type(pair), printable(car(pair)), printable(cdr(pair))); }
  // Any tree, also of operators the PSL printer does not take.
  std::string dump(node_ptr e)
  {
    if (e == nullptr) return "-";
    const int op = node_get_type(e);
    if (op == ATOM || op == NUMBER || op == TRUEEXP || op == FALSEEXP) return text(e);
    return std::to_string(op) + "(" + dump(car(e)) + ", " + dump(cdr(e)) + ")";
  }
  void register_atoms(node_ptr e)
  {
    if (e == nullptr || node_get_type(e) == NUMBER) return;
    if (!psl_node_is_sere(e) && PslNode_is_propositional(e)) atoms[text(e)] = e;
    if (node_get_type(e) == ATOM) return;
    register_atoms(car(e));
    register_atoms(cdr(e));
  }

  /* ------------------------------------------------ the direct evaluator */

  bool boolean(node_ptr e, const Lasso& L, unsigned i)
  {
    if (L.w[i] & kTop) return true;
    if (L.w[i] & kBottom) return false;
    switch (node_get_type(e)) {
      case TRUEEXP: return true;
      case FALSEEXP: return false;
      case ATOM: {
        auto x = extra.find(e);
        if (x != extra.end()) return (x->second >> i & 1) != 0;
        const unsigned bit = e == atom_a ? 1 : e == atom_b ? 2 : 4;
        return (L.w[i] & bit) != 0;
      }
      case NOT: return !boolean(car(e), L, i);
      case AND: return boolean(car(e), L, i) && boolean(cdr(e), L, i);
      case OR: return boolean(car(e), L, i) || boolean(cdr(e), L, i);
      case IMPLIES: return !boolean(car(e), L, i) || boolean(cdr(e), L, i);
      case IFF: return boolean(car(e), L, i) == boolean(cdr(e), L, i);
      case PSL_SEREBRACKETS: return boolean(car(e), L, i);
      default: ADD_FAILURE() << "not Boolean: " << text(e); return false;
    }
  }

  // Lengths of the tight matches of a SERE from position i, up to K. On a
  // lasso word a longer match can be pumped down (in the product of a
  // matcher's states and the word's positions) to one of at most K letters
  // ending at the same position, so ends and existence are exact.
  std::map<std::pair<node_ptr, unsigned>, Lengths> sere_memo;
  std::map<std::pair<node_ptr, unsigned>, bool> psl_memo;
  void new_word()
  {
    sere_memo.clear();
    psl_memo.clear();
  }
  Lengths sere(node_ptr e, const Lasso& L, unsigned i)
  {
    auto key = std::make_pair(e, i);
    auto it = sere_memo.find(key);
    if (it != sere_memo.end()) return it->second;
    const Lengths v = sere_eval(e, L, i);
    sere_memo[key] = v;
    return v;
  }
  Lengths sere_eval(node_ptr e, const Lasso& L, unsigned i)
  {
    const Lengths all = (K >= 63) ? ~0ull : ((1ull << (K + 1)) - 1);
    auto then = [&](Lengths m, node_ptr s, bool fuse) {
      Lengths r = 0;
      for (unsigned k = 0; k <= K; ++k) {
        if (!(m >> k & 1)) continue;
        if (fuse) {
          if (k == 0) continue;
          Lengths x = sere(s, L, L.pos(i, k - 1)) & ~1ull;
          r |= (x << (k - 1)) & all;
        } else {
          r |= (sere(s, L, L.pos(i, k)) << k) & all;
        }
      }
      return r;
    };
    const int op = node_get_type(e);
    if (!psl_node_is_sere(e)) return boolean(e, L, i) ? 2 : 0;
    switch (op) {
      case PSL_SEREBRACKETS: return sere(car(e), L, i);
      case PSL_SERECONCAT: return then(sere(car(e), L, i), cdr(e), false);
      case PSL_SEREFUSION: return then(sere(car(e), L, i), cdr(e), true);
      case PSL_SERECOMPOUND: {
        node_ptr c = car(e);
        const Lengths x = sere(car(c), L, i), y = sere(cdr(c), L, i);
        if (node_get_type(c) == OR) return x | y;
        if (node_get_type(c) == PSL_2AMPERSAND) return x & y;
        // Non-length-matching: one matches, the other matches a prefix.
        auto upto = [](Lengths m) {
          Lengths r = 0, seen = 0;
          for (unsigned k = 0; k <= K; ++k) {
            seen |= m >> k & 1;
            r |= seen << k;
          }
          return r;
        };
        return (x & upto(y)) | (y & upto(x));
      }
      case PSL_SEREREPEATED: {
        node_ptr inner = car(e);
        node_ptr count = cdr(e);
        const int kind = node_get_type(inner);
        unsigned lo = 0, hi = K;
        bool unbounded = true;
        if (count != nullptr) {
          if (node_get_type(count) == PSL_RANGE) {
            lo = node_get_int(car(count));
            if (!psl_node_is_infinite(cdr(count))) {
              hi = node_get_int(cdr(count));
              unbounded = false;
            }
          } else {
            lo = hi = node_get_int(count);
            unbounded = false;
          }
        }
        if (kind == PSL_PLUS) lo = 1;
        if (count == nullptr && kind != PSL_STAR && kind != PSL_PLUS) {
          lo = hi = 1;  // b[->] is b[->1]
          unbounded = false;
        }
        // One step of the repetition from every end reached so far.
        node_ptr body = car(inner);
        auto step = [&](Lengths m) {
          Lengths r = 0;
          for (unsigned k = 0; k <= K; ++k)
            if (m >> k & 1) {
              const unsigned p = L.pos(i, k);
              Lengths x;
              if (kind == PSL_STAR || kind == PSL_PLUS) {
                x = body == nullptr ? 2 : sere(body, L, p);
              } else {
                // goto: !b[*]; b
                x = 0;
                for (unsigned j = 0; j < K; ++j) {
                  const unsigned at = L.pos(p, j);
                  if (boolean(body, L, at)) x |= 1ull << (j + 1);
                  if (!not_boolean(body, L, at)) break;
                }
              }
              r |= (x << k) & all;
            }
          return r;
        };
        Lengths cur = 1, res = 0;
        for (unsigned c = 0; c <= (unbounded ? K : hi); ++c) {
          if (c >= lo) res |= cur;
          cur = step(cur);
          if (cur == 0) break;
        }
        if (kind == PSL_STAREQ) {
          // Then any number of letters without b.
          Lengths r = 0;
          for (unsigned k = 0; k <= K; ++k)
            if (res >> k & 1)
              for (unsigned j = 0; k + j <= K; ++j) {
                r |= 1ull << (k + j);
                if (!not_boolean(body, L, L.pos(i, k + j))) break;
              }
          res = r;
        }
        return res;
      }
      default: ADD_FAILURE() << "no SERE meaning: " << text(e); return 0;
    }
  }

  // !b as a Boolean: also true on kTop.
  bool not_boolean(node_ptr b, const Lasso& L, unsigned i)
  {
    if (L.w[i] & kTop) return true;
    if (L.w[i] & kBottom) return false;
    return !boolean(b, L, i);
  }
  static bool special(const Lasso& L)
  {
    for (unsigned x : L.w)
      if (x & (kTop | kBottom)) return true;
    return false;
  }
  // A property on another word, with memo tables of its own.
  bool eval_on(const Lasso& W, node_ptr e, unsigned i)
  {
    auto s = std::move(sere_memo);
    auto p = std::move(psl_memo);
    new_word();
    const bool v = psl(e, W, i);
    sere_memo = std::move(s);
    psl_memo = std::move(p);
    return v;
  }
  static Lasso swapped(const Lasso& L)
  {
    Lasso C = L;
    for (unsigned& x : C.w)
      if (x & (kTop | kBottom)) x = (x & kTop) ? kBottom : kTop;
    return C;
  }
  // Negation: over kTop and kBottom letters the negated property is read
  // on the word with the two swapped.
  bool negated(node_ptr e, const Lasso& L, unsigned i)
  {
    if (!special(L)) return !psl(e, L, i);
    return !eval_on(swapped(L), e, i);
  }
  // The matches of the premise of a suffix implication are those on the
  // word with kTop and kBottom swapped: cut cycles (kTop) start no
  // obligation, and in a negation (kBottom, read as kTop) every match
  // running into them is one whose consequence fails there. This keeps
  // the meaning of a property the same on a word and its cut prefixes
  // continued with kTop letters, which abort relies on.
  Lengths premise_matches(node_ptr r, const Lasso& L, unsigned i)
  {
    if (!special(L)) return sere(r, L, i);
    auto s = std::move(sere_memo);
    auto p = std::move(psl_memo);
    new_word();
    const Lengths m = sere(r, swapped(L), i);
    sere_memo = std::move(s);
    psl_memo = std::move(p);
    return m;
  }

  bool psl(node_ptr e, const Lasso& L, unsigned i)
  {
    auto key = std::make_pair(e, i);
    auto it = psl_memo.find(key);
    if (it != psl_memo.end()) return it->second;
    const bool v = psl_eval(e, L, i);
    psl_memo[key] = v;
    return v;
  }
  bool psl_eval(node_ptr e, const Lasso& L, unsigned i)
  {
    const int op = node_get_type(e);
    if (!psl_node_is_sere(e) && PslNode_is_propositional(e)) return boolean(e, L, i);
    auto P = [&](node_ptr f, unsigned j) { return psl(f, L, j); };
    // A SERE operand of always / eventually / never: some match starts here.
    // (A SERE that matches the empty word holds as TRUE does: also on kTop
    // letters, and not on kBottom ones.)
    auto holds_sere = [&](node_ptr r, unsigned j) {
      const Lengths m = sere(r, L, j);
      return (m & 1) ? (L.w[j] & kBottom) == 0 : m != 0;
    };
    if (psl_node_is_sere(e)) return holds_sere(e, i);
    switch (op) {
      case NOT: return negated(car(e), L, i);
      case AND: return P(car(e), i) && P(cdr(e), i);
      case OR: return P(car(e), i) || P(cdr(e), i);
      case IMPLIES: return negated(car(e), L, i) || P(cdr(e), i);
      // Both implications (on ⊤ and ⊥ letters this is not the same as
      // both sides or neither).
      case IFF:
        return (negated(car(e), L, i) || P(cdr(e), i)) && (negated(cdr(e), L, i) || P(car(e), i));
      case PSL_NEXT_A_STRONG: case PSL_NEXT_A: case PSL_NEXT_E_STRONG: case PSL_NEXT_E: {
        node_ptr r = car(cdr(e));
        const bool all = op == PSL_NEXT_A_STRONG || op == PSL_NEXT_A;
        for (int k = node_get_int(car(r)); k <= node_get_int(cdr(r)); ++k)
          if (P(car(e), L.pos(i, (unsigned)k)) != all) return !all;
        return all;
      }
      case PSL_NEXT_EVENT_A_STRONG: case PSL_NEXT_EVENT_A: case PSL_NEXT_EVENT_E_STRONG: case PSL_NEXT_EVENT_E:
      case PSL_NEXT_EVENT_STRONG: case PSL_NEXT_EVENT: {
        // f at the k-th cycle from now where b holds; without one, the
        // weak forms hold and the strong ones fail. As (!b) until (b & f),
        // nested for the count, which also reads kTop and kBottom letters.
        node_ptr count = car(cdr(e)), b = cdr(cdr(e));
        const bool strong = op == PSL_NEXT_EVENT_A_STRONG || op == PSL_NEXT_EVENT_E_STRONG || op == PSL_NEXT_EVENT_STRONG;
        int lo = 1, hi = 1;
        if (count != nullptr && node_get_type(count) == PSL_RANGE) {
          lo = node_get_int(car(count));
          hi = node_get_int(cdr(count));
        } else if (count != nullptr) {
          lo = hi = node_get_int(count);
        }
        std::function<bool(int, unsigned)> ne = [&](int k, unsigned from) {
          for (unsigned j : L.path(from)) {
            if (boolean(b, L, j) && (k == 1 ? P(car(e), j) : ne(k - 1, L.succ(j)))) return true;
            if (!not_boolean(b, L, j)) return false;
          }
          return !strong;
        };
        const bool any = op == PSL_NEXT_EVENT_E_STRONG || op == PSL_NEXT_EVENT_E;
        for (int k = lo; k <= hi; ++k)
          if (ne(k, i) == any) return any;
        return !any;
      }
      case PSL_ABORT: {
        // f holds, or f holds on the word cut at a cycle where b holds and
        // continued with kTop letters.
        if (P(car(e), i)) return true;
        std::vector<unsigned> prefix;
        unsigned j = i;
        for (unsigned s = 0; s < 2 * L.n() + 1; ++s, j = L.succ(j)) {
          if (boolean(cdr(e), L, j)) {
            Lasso W;
            for (unsigned x : prefix) W.w.push_back(L.w[x]);
            W.w.push_back(kTop);
            W.loop = W.n() - 1;
            if (eval_on(W, car(e), 0)) return true;
          }
          prefix.push_back(j);
        }
        return false;
      }
      case PSL_X: case PSL_X_STRONG: case PSL_NEXT: case PSL_NEXT_STRONG: case OP_NEXT: {
        const int k = cdr(e) == nullptr ? 1 : node_get_int(car(cdr(e)));
        return P(car(e), L.pos(i, k < 0 ? 0 : k));
      }
      case OP_FUTURE: case PSL_EVENTUALLY_STRONG:
        for (unsigned j : L.path(i))
          if (psl_node_is_sere(car(e)) ? holds_sere(car(e), j) : P(car(e), j)) return true;
        return false;
      case OP_GLOBAL: case PSL_ALWAYS:
        for (unsigned j : L.path(i))
          if (!(psl_node_is_sere(car(e)) ? holds_sere(car(e), j) : P(car(e), j))) return false;
        return true;
      case PSL_NEVER:
        for (unsigned j : L.path(i))
          if (!negated(car(e), L, j)) return false;
        return true;
      case RELEASES: {  // b until (a & b), or b forever
        for (unsigned j : L.path(i)) {
          if (!P(cdr(e), j)) return false;
          if (P(car(e), j)) return true;
        }
        return true;
      }
      case PSL_UNTIL_STRONG: case PSL_UNTIL: case PSL_UNTIL_STRONG_INCL: case PSL_UNTIL_INCL: case PSL_W:
      case UNTIL: {
        const bool incl = op == PSL_UNTIL_STRONG_INCL || op == PSL_UNTIL_INCL;
        for (unsigned j : L.path(i)) {
          if (P(cdr(e), j) && (!incl || P(car(e), j))) return true;
          if (!P(car(e), j)) return false;
        }
        return op != PSL_UNTIL_STRONG && op != PSL_UNTIL_STRONG_INCL && op != UNTIL;
      }
      case PSL_BEFORE_STRONG: case PSL_BEFORE: case PSL_BEFORE_STRONG_INCL: case PSL_BEFORE_INCL: {
        const bool incl = op == PSL_BEFORE_STRONG_INCL || op == PSL_BEFORE_INCL;
        const bool strong = op == PSL_BEFORE_STRONG || op == PSL_BEFORE_STRONG_INCL;
        for (unsigned j : L.path(i)) {
          const bool a = P(car(e), j), nb = negated(cdr(e), L, j);
          if (a && (nb || incl)) return true;
          if (!nb) return false;
        }
        return !strong;
      }
      case PSL_SUFFIX_OVERLAP: case PSL_SUFFIX_NONOVERLAP: {
        node_ptr premise = car(car(e)), consequence = cdr(car(e));
        const Lengths m = premise_matches(premise, L, i);
        for (unsigned k = 1; k <= K; ++k) {
          if (!(m >> k & 1)) continue;
          const unsigned j = L.pos(i, op == PSL_SUFFIX_OVERLAP ? k - 1 : k);
          const bool ok = psl_node_is_sere(consequence) ? holds_sere(consequence, j) : P(consequence, j);
          if (!ok) return false;
        }
        return true;
      }
      case PSL_SUFFIX_DIAMOND: {  // some match whose last letter starts the consequence
        node_ptr premise = car(car(e)), consequence = cdr(car(e));
        const Lengths m = sere(premise, L, i);
        for (unsigned k = 1; k <= K; ++k) {
          if (!(m >> k & 1)) continue;
          const unsigned j = L.pos(i, k - 1);
          if (psl_node_is_sere(consequence) ? holds_sere(consequence, j) : P(consequence, j)) return true;
        }
        return false;
      }
      default: ADD_FAILURE() << "no meaning: " << text(e); return false;
    }
  }

  /* ------------------------------------------------------ random formulas */

  unsigned seed = 5;
  unsigned pick(unsigned k)
  {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % k;
  }
  // Every draw is a statement of its own, the operands of a node drawn
  // from the right (the last operand first, the operator last), so that
  // the formulas do not depend on the compiler's order of evaluation.
  node_ptr boolean_gen()
  {
    node_ptr v[] = {t.atom("a"), t.atom("b"), t.atom("c")};
    switch (pick(6)) {
      case 0: return mk(NOT, v[pick(3)]);
      case 1: {
        node_ptr r = v[pick(3)];
        node_ptr l = v[pick(3)];
        return mk(AND, l, r);
      }
      default: return v[pick(3)];
    }
  }
  node_ptr br(node_ptr e) { return mk(PSL_SEREBRACKETS, e); }
  node_ptr range(int lo, int hi) { return mk(PSL_RANGE, t.num(lo), hi < 0 ? mk(PSL_INF) : t.num(hi)); }
  node_ptr count_gen()
  {
    switch (pick(4)) {
      case 0: return nullptr;
      case 1: return t.num((int)pick(3));
      case 2: {
        const int lo = (int)pick(2);
        return range(lo, lo + (int)pick(3));
      }
      default: return range((int)pick(2), -1);
    }
  }
  node_ptr sere_gen(int depth)
  {
    if (depth == 0 || pick(4) == 0) return br(boolean_gen());
    auto sub = [&] { return sere_gen(depth - 1); };
    // Two operands, the right one drawn first.
    auto two = [&](int op) {
      node_ptr r = sub();
      node_ptr l = sub();
      return mk(op, l, r);
    };
    switch (pick(7)) {
      case 0: return two(PSL_SERECONCAT);
      case 1: return two(PSL_SEREFUSION);
      case 2: {
        const int ops[] = {OR, AND, PSL_2AMPERSAND};
        node_ptr r = sub();
        node_ptr l = sub();
        return br(mk(PSL_SERECOMPOUND, mk(ops[pick(3)], l, r)));
      }
      case 3: {
        node_ptr c = count_gen();
        node_ptr body = pick(4) ? sub() : nullptr;
        return mk(PSL_SEREREPEATED, mk(PSL_STAR, body), c);
      }
      case 4: return mk(PSL_SEREREPEATED, mk(PSL_PLUS, sub()));
      case 5: {
        const bool eq = pick(2);
        node_ptr c = count_gen();
        if (eq && c == nullptr) c = t.num(1);
        return mk(PSL_SEREREPEATED, mk(eq ? PSL_STAREQ : PSL_STARMINUSGT, boolean_gen()), c);
      }
      default: return br(boolean_gen());
    }
  }
  // With `extended`, formulas also take the next family with ranges,
  // next_event with counts and ranges, and abort.
  bool extended = false;
  node_ptr gen(int depth)
  {
    if (depth == 0) return boolean_gen();
    auto sub = [&] { return gen(depth - 1); };
    auto count = [&]() -> node_ptr { return pick(2) ? nullptr : mk(COLON, t.num((int)pick(3))); };
    // Two operands, the right one drawn first, then the operator: `base`
    // itself, or one of the `n` operators from `base` on.
    auto two = [&](int base, unsigned n) {
      node_ptr r = sub();
      node_ptr l = sub();
      return mk(n == 1 ? base : base + (int)pick(n), l, r);
    };
    switch (pick(extended ? 21 : 15)) {
      case 15: {
        const int lo = (int)pick(3);
        node_ptr bounds = mk(COLON, range(lo, lo + (int)pick(3)));
        node_ptr f = sub();
        return mk(PSL_NEXT_A_STRONG + (int)pick(4), f, bounds);
      }
      case 16: {
        const int lo = 1 + (int)pick(2);
        node_ptr f = sub();
        node_ptr b = boolean_gen();
        node_ptr bounds = mk(COLON, range(lo, lo + (int)pick(2)), b);
        return mk(PSL_NEXT_EVENT_A_STRONG + (int)pick(4), f, bounds);
      }
      case 17: {
        node_ptr f = sub();
        node_ptr c = pick(2) ? nullptr : t.num(1 + (int)pick(2));
        node_ptr b = boolean_gen();
        return mk(pick(2) ? PSL_NEXT_EVENT_STRONG : PSL_NEXT_EVENT, f, mk(COLON, c, b));
      }
      case 18: case 19: case 20: {
        node_ptr f = sub();
        return mk(PSL_ABORT, f, boolean_gen());
      }
      case 0: return two(AND, 1);
      case 1: return two(OR, 1);
      case 2: return mk(NOT, sub());
      case 3: {
        node_ptr r = sub();
        node_ptr l = sub();
        return mk(pick(2) ? IMPLIES : IFF, l, r);
      }
      case 4: {
        const int ops[] = {PSL_X, PSL_X_STRONG, PSL_NEXT, PSL_NEXT_STRONG};
        node_ptr c = count();
        node_ptr f = sub();
        return mk(ops[pick(4)], f, c);
      }
      case 5: {
        node_ptr f = sub();
        return mk(pick(2) ? (int)OP_FUTURE : (int)PSL_EVENTUALLY_STRONG, f);
      }
      case 6: {
        node_ptr f = sub();
        return mk(pick(3) == 0 ? (int)PSL_NEVER : pick(2) ? (int)OP_GLOBAL : (int)PSL_ALWAYS, f);
      }
      case 7: return two(PSL_UNTIL_STRONG, 4);
      case 8: return two(PSL_BEFORE_STRONG, 4);
      case 9: {
        node_ptr r = sub();
        node_ptr l = sub();
        return mk(pick(2) ? (int)PSL_W : (int)RELEASES, l, r);
      }
      case 10: {
        const int ops[] = {OP_GLOBAL, PSL_NEVER, PSL_EVENTUALLY_STRONG};
        node_ptr s = sere_gen(2);
        return mk(ops[pick(3)], s);
      }
      case 11:
      case 12: {
        node_ptr consequence = pick(3) == 0 ? sere_gen(1) : sub();
        node_ptr premise = sere_gen(2);
        return mk(pick(2) ? PSL_SUFFIX_OVERLAP : PSL_SUFFIX_NONOVERLAP, mk(COLON, premise, consequence), mk(NOT));
      }
      default: return boolean_gen();
    }
  }

  // Whether `split`, over `fresh` variables besides the atoms, holds on
  // exactly the lasso words of length 1 to 3 where q holds, for some values
  // of the variables at the word's positions. Reports the first word that
  // differs.
  bool same_up_to_variables(node_ptr q, node_ptr split, const std::vector<node_ptr>& fresh)
  {
    Lasso L;
    for (unsigned len = 1; len <= 3; ++len)
      for (unsigned code = 0; code < (1u << (3 * len)); ++code) {
        L.w.assign(len, 0);
        for (unsigned k = 0; k < len; ++k) L.w[k] = (code >> (3 * k)) & 7;
        for (L.loop = 0; L.loop < len; ++L.loop) {
          extra.clear();
          new_word();
          const bool want = psl(q, L, 0);
          bool got = false;
          const unsigned bits = len * (unsigned)fresh.size();
          for (unsigned v = 0; v < (1u << bits) && !got; ++v) {
            for (size_t k = 0; k < fresh.size(); ++k) extra[fresh[k]] = (v >> (k * len)) & ((1u << len) - 1);
            new_word();
            got = psl(split, L, 0);
          }
          if (got != want) {
            std::string word;
            for (unsigned x : L.w) word += std::to_string(x) + " ";
            ADD_FAILURE() << text(q) << "\n  split " << text(split) << "\n  word " << word << "loop " << L.loop;
            extra.clear();
            return false;
          }
        }
      }
    extra.clear();
    return true;
  }
  // The atoms of e other than a, b and c.
  std::vector<node_ptr> fresh_atoms(node_ptr e)
  {
    std::vector<node_ptr> out;
    std::function<void(node_ptr)> collect = [&](node_ptr x) {
      if (x == nullptr || node_get_type(x) == NUMBER) return;
      if (node_get_type(x) == ATOM) {
        if (x != t.atom("a") && x != t.atom("b") && x != t.atom("c") && std::find(out.begin(), out.end(), x) == out.end())
          out.push_back(x);
        return;
      }
      collect(car(x));
      collect(cdr(x));
    };
    collect(e);
    return out;
  }

  template <class F>
  void for_each_lasso(F f)
  {
    Lasso L;
    for (unsigned len = 1; len <= 4; ++len)
      for (unsigned code = 0; code < (1u << (3 * len)); ++code) {
        L.w.assign(len, 0);
        for (unsigned k = 0; k < len; ++k) L.w[k] = (code >> (3 * k)) & 7;
        for (L.loop = 0; L.loop < len; ++L.loop) {
          new_word();
          f(L);
        }
      }
  }
};

// Model text written for a property, read back as a model beside a
// generator of sample lasso words (a frozen word index, a position and the
// atoms a, b, c defined from both): for each word, some fair path from an
// initial state of that word (with `ltl`: one that violates the model's
// first LTLSPEC) exists exactly when the property holds on the word.
class PslModules : public PslOracle {
 protected:
  long checks = 0, holds = 0;
  using TextWriter = std::function<void(FILE*)>;
  void check_text(node_ptr p, const TextWriter& write, bool ltl)
  {
    std::vector<Lasso> words;
    for (int k = 0; k < 30; ++k) {
      Lasso L;
      const unsigned len = 1 + (unsigned)pick(4);
      for (unsigned i = 0; i < len; ++i) L.w.push_back((unsigned)pick(8));
      L.loop = (unsigned)pick(len);
      words.push_back(L);
    }
    std::string model = "MODULE main\nVAR widx : 0.." + std::to_string(words.size() - 1) +
                        ";\nVAR pos : 0..3;\nASSIGN init(pos) := 0;\nnext(widx) := widx;\nnext(pos) := case\n";
    for (size_t w = 0; w < words.size(); ++w)
      for (unsigned i = 0; i < words[w].n(); ++i)
        model += "  widx = " + std::to_string(w) + " & pos = " + std::to_string(i) + " : " +
                 std::to_string(words[w].succ(i)) + ";\n";
    model += "  TRUE : 0;\nesac;\n";
    const char* names[] = {"a", "b", "c"};
    for (unsigned bit = 0; bit < 3; ++bit) {
      model += std::string("DEFINE ") + names[bit] + " := FALSE";
      for (size_t w = 0; w < words.size(); ++w)
        for (unsigned i = 0; i < words[w].n(); ++i)
          if (words[w].w[i] >> bit & 1)
            model += " | (widx = " + std::to_string(w) + " & pos = " + std::to_string(i) + ")";
      model += ";\n";
    }
    char* buf = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buf, &size);
    write(f);
    fclose(f);
    model += buf;
    free(buf);

    ModelEnv m(model);
    ASSERT_TRUE(m.ok) << model << m.take_err();
    BddEnc_ptr enc = m.enc();
    DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
    // Sifting on: the declaration order puts the word's index and position
    // above the automaton's state bits, and for some automata (a before!
    // over next and releases, 44 state bits) the reachable states then grow
    // from 445 to 23001 nodes in two steps and the third image runs for
    // minutes in a computed table at its size limit; with sifting no BDD of
    // that check passes a few thousand nodes.
    dd_autodyn_enable(dd, 4);
    bdd_handle start = nullptr;
    Ltl_StructCheckLtlSpec_ptr c = nullptr;
    if (ltl) {
      PropDbAccessor_ptr db = PropDbAccessor_of(m.env);
      c = Ltl_StructCheckLtlSpec_create(m.env, PropDbAccessor_get_prop_at_index(db, 0));
      Ltl_StructCheckLtlSpec_build(c, false);
      Ltl_StructCheckLtlSpec_check(c);
      start = Ltl_StructCheckLtlSpec_get_clean_s0(c);
    } else {
      bdd_handle fair = BddFsm_get_fair_states(m.fsm());
      bdd_handle init = BddFsm_get_init(m.fsm());
      start = bdd_and(dd, fair, init);
      bdd_free(dd, init);
      bdd_free(dd, fair);
    }
    for (size_t w = 0; w < words.size(); ++w) {
      node_ptr tree = nullptr;
      ASSERT_EQ(Parser_ReadSimpExprFromString(m.env, ("widx = " + std::to_string(w)).c_str(), &tree), 0);
      node_ptr e = car(tree);
      if (node_get_type(e) == CONTEXT) e = cdr(e);
      bdd_handle sel = BddEnc_expr_to_bdd(enc, e, nullptr);
      bdd_handle here = bdd_and(dd, start, sel);
      const bool got = !bdd_is_false(dd, here);
      bdd_free(dd, here);
      bdd_free(dd, sel);
      new_word();
      const bool want = psl(p, words[w], 0);
      ++checks;
      holds += want;
      if (got != want) {
        std::string word;
        for (unsigned x : words[w].w) word += std::to_string(x) + " ";
        ADD_FAILURE() << text(p) << "\n  word " << word << "loop " << words[w].loop << ": holds " << want
                      << ", module " << got << "\n" << model;
        break;
      }
    }
    bdd_free(dd, start);
    if (c != nullptr) Ltl_StructCheckLtlSpec_destroy(c);
  }
  void TearDown() override
  {
    // Both verdicts are exercised.
    if (checks == 0) return;
    EXPECT_GT(holds, checks / 10);
    EXPECT_LT(holds, checks - checks / 10);
    RecordProperty("checks", std::to_string(checks));
  }
};

}  // namespace psl_oracle

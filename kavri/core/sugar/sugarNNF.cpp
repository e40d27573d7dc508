// Negation normal form of PSL properties (see sugarNNF.h).
#include "kavri/core/sugar/sugarNNF.h"

#include "kavri/core/sugar/sugarSere.h"
#include "tarvo/core/node/psl/pslNode.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

struct Nnf {
  NodeMgr_ptr nodes;

  PslNode_ptr mk(int op, PslNode_ptr l, PslNode_ptr r = nullptr) { return psl_new_node(nodes, (PslOp)op, l, r); }
  PslNode_ptr neg(PslNode_ptr x) { return mk(NOT, x); }
  PslNode_ptr strong() { return mk(NOT, nullptr); }
  // Holds when some match of the SERE c exists. A suffix operator looks
  // at non-empty matches only, so a SERE that matches the empty word holds
  // outright: {c} <>-> TRUE! would ask for a non-empty match (input:
  // always {a[*]}, which holds on every word, and would fail where a is
  // false).
  PslNode_ptr exists(PslNode_ptr c)
  {
    if (nullable(c)) return psl_node_make_true(nodes);
    return mk(PSL_SUFFIX_DIAMOND, mk(COLON, c, psl_node_make_true(nodes)), strong());
  }
  static bool is_sere(PslNode_ptr e)
  {
    const int op = e != nullptr ? psl_node_get_op(e) : 0;
    return op >= PSL_SEREBRACKETS && op <= PSL_SEREREPEATED;
  }
  static bool nullable(PslNode_ptr e) { return is_sere(e) && psl_sere_contain_empty(e); }
  PslNode_ptr consequence(PslNode_ptr c) { return is_sere(c) ? exists(c) : c; }

  [[noreturn]] void unsupported(int op)
  {
    TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(nodes));
    StreamMgr_print_error(StreamMgr_of(env), "PslNNF: operator type not supported \"%d\"\n", op);
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }

  [[noreturn]] void refuse(const char* why)
  {
    TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(nodes));
    StreamMgr_print_error(StreamMgr_of(env), "PslNNF: %s\n", why);
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }

  PslNode_ptr T() { return psl_node_make_true(nodes); }
  PslNode_ptr F() { return psl_node_make_false(nodes); }
  PslNode_ptr And(PslNode_ptr x, PslNode_ptr y) { return mk(AND, x, y); }
  PslNode_ptr Or(PslNode_ptr x, PslNode_ptr y) { return mk(OR, x, y); }
  PslNode_ptr Xs(PslNode_ptr x) { return mk(PSL_X_STRONG, x); }
  PslNode_ptr num(int n) { return psl_node_make_number(nodes, n); }

  /* ------------------------------------------ operators written out */

  static bool is_desugared(int op)
  {
    return (op >= PSL_NEXT_EVENT_A_STRONG && op <= PSL_NEXT_E) || (op >= PSL_BEFORE_STRONG && op <= PSL_BEFORE_INCL);
  }
  int number(PslNode_ptr n, const char* why)
  {
    if (n == nullptr || !psl_node_is_number(n)) refuse(why);
    return psl_node_number_get_value(n);
  }
  // Bounds of a count: a number n is n..n; a range needs finite bounds.
  std::pair<int, int> bounds(PslNode_ptr c, const char* why)
  {
    if (c != nullptr && psl_node_get_op(c) == PSL_RANGE) {
      const int lo = number(psl_node_range_get_low(c), why), hi = number(psl_node_range_get_high(c), why);
      if (hi < lo) refuse(why);
      return {lo, hi};
    }
    const int n = number(c, why);
    return {n, n};
  }
  // The n-th next cycle (from now on) where b holds, f there: NE(f) is
  // (!b) until (b & f), weak or strong, and the count nests it with X!.
  PslNode_ptr next_event(PslNode_ptr f, PslNode_ptr b, int n, bool strong)
  {
    PslNode_ptr g = f;
    for (int k = 0; k < n; ++k) {
      if (k > 0) g = Xs(g);
      g = mk(strong ? PSL_UNTIL_STRONG : PSL_UNTIL, neg(b), And(b, g));
    }
    return g;
  }
  // The next family with ranges and the before family in the operators
  // this form keeps: next_a[i..j] f is f at each of the cycles i..j from
  // now, next_e[i..j] f at one of them (paths are infinite, so the strong
  // and the weak forms agree); next_event_a (b)[i..j] f is f at each of the
  // i-th to j-th cycles where b holds, next_event_e at one of them (weak:
  // or fewer such cycles); a before b is (!b) until (a & !b), a before_ b
  // is (!b) until a.
  PslNode_ptr desugar(PslNode_ptr q)
  {
    const int op = psl_node_get_op(q);
    PslNode_ptr l = psl_node_get_left(q), r = psl_node_get_right(q);
    if (op >= PSL_BEFORE_STRONG && op <= PSL_BEFORE_INCL) {
      const bool strong = op == PSL_BEFORE_STRONG || op == PSL_BEFORE_STRONG_INCL;
      const bool inclusive = op == PSL_BEFORE_STRONG_INCL || op == PSL_BEFORE_INCL;
      return mk(strong ? PSL_UNTIL_STRONG : PSL_UNTIL, neg(r), inclusive ? l : And(l, neg(r)));
    }
    PslNode_ptr count = r != nullptr ? psl_node_get_left(r) : nullptr;
    PslNode_ptr b = r != nullptr ? psl_node_get_right(r) : nullptr;
    if (op == PSL_NEXT_EVENT_STRONG || op == PSL_NEXT_EVENT) {
      const int n = count == nullptr ? 1 : number(count, "next_event needs a number as its count");
      if (n < 1) refuse("next_event needs a positive count");
      return next_event(l, b, n, op == PSL_NEXT_EVENT_STRONG);
    }
    if (op >= PSL_NEXT_A_STRONG) {
      const auto [lo, hi] = bounds(count, "next_a and next_e need a range of numbers, low bound first");
      if (lo < 0) refuse("next_a and next_e need a range of numbers, low bound first");
      const int join = (op == PSL_NEXT_A_STRONG || op == PSL_NEXT_A) ? AND : OR;
      PslNode_ptr g = l;
      for (int k = lo; k < hi; ++k) g = mk(join, l, Xs(g));
      for (int k = 0; k < lo; ++k) g = Xs(g);
      return g;
    }
    const auto [lo, hi] = bounds(count, "next_event_a and next_event_e need a range of numbers, low bound first");
    if (lo < 1) refuse("next_event_a and next_event_e need a positive range");
    const bool strong = op == PSL_NEXT_EVENT_A_STRONG || op == PSL_NEXT_EVENT_E_STRONG;
    const int join = (op == PSL_NEXT_EVENT_A_STRONG || op == PSL_NEXT_EVENT_A) ? AND : OR;
    PslNode_ptr g = next_event(l, b, lo, strong);
    for (int k = lo + 1; k <= hi; ++k) g = mk(join, g, next_event(l, b, k, strong));
    return g;
  }

  /* ------------------------------------------------------------ abort */
  // f abort b holds on a path where f holds, or where f holds once the
  // cycles from some cycle where b holds on are replaced by the letter ⊤
  // that satisfies every Boolean. A negation reads its operand on the path
  // with ⊤ and ⊥ (the letter that satisfies none) swapped, and so does the
  // premise of a suffix implication: cut cycles start no obligation, and
  // under a negation every match that runs into them fails. With these
  // readings a property that holds on a path cut at some cycle also holds
  // on it cut at any earlier cycle, so the first cycle with b decides.
  // cut(a, f, kAccept) holds at a position exactly when f holds there on
  // the path with ⊤ from the first cycle with a on, cut(a, f, kReject) the
  // same with ⊥; both are read on the path itself.

  enum Cut { kAccept, kReject };

  PslNode_ptr compound(int op, PslNode_ptr x, PslNode_ptr y)
  {
    return mk(PSL_SEREBRACKETS, mk(PSL_SERECOMPOUND, mk(op, x, y)));
  }
  PslNode_ptr unite(PslNode_ptr x, PslNode_ptr y)
  {
    if (x == nullptr) return y;
    if (y == nullptr) return x;
    return compound(OR, x, y);
  }
  PslNode_ptr some(PslNode_ptr r, PslNode_ptr c) { return mk(PSL_SUFFIX_DIAMOND, mk(COLON, r, c), strong()); }
  PslNode_ptr every(PslNode_ptr r, PslNode_ptr c) { return mk(PSL_SUFFIX_OVERLAP, mk(COLON, r, c), strong()); }
  // The matches of r that end before the first a.
  PslNode_ptr real(PslNode_ptr a, PslNode_ptr r)
  {
    return compound(PSL_2AMPERSAND, r, mk(PSL_SEREREPEATED, mk(PSL_STAR, mk(PSL_SEREBRACKETS, neg(a))), nullptr));
  }

  // Whether f holds on a path of ⊤ letters only (kAccept) or of ⊥ letters
  // only (kReject).
  bool on_cut(PslNode_ptr f, Cut k)
  {
    if (f == nullptr) return true;
    if (is_sere(f)) {
      if (nullable(f)) return k == kAccept;
      return k == kAccept && free_nonempty(f);
    }
    if (PslNode_is_propositional(f)) return k == kAccept;
    const Cut o = k == kAccept ? kReject : kAccept;
    PslNode_ptr l = psl_node_get_left(f), r = psl_node_get_right(f);
    const int op = psl_node_get_op(f);
    if (is_desugared(op)) {
      PslNode_ptr d = desugar(f);
      if (d != nullptr) return on_cut(d, k);
    }
    switch (op) {
      case NOT: return !on_cut(l, o);
      case AND: return on_cut(l, k) && on_cut(r, k);
      case OR: return on_cut(l, k) || on_cut(r, k);
      case IMPLIES: return !on_cut(l, o) || on_cut(r, k);
      case IFF: return (!on_cut(l, o) || on_cut(r, k)) && (!on_cut(r, o) || on_cut(l, k));
      case OP_NEXT: case PSL_NEXT_STRONG: case PSL_NEXT: case PSL_X_STRONG: case PSL_X:
      case OP_GLOBAL: case PSL_ALWAYS: case OP_FUTURE: case PSL_EVENTUALLY_STRONG:
        return on_cut(l, k);
      case PSL_NEVER: return !on_cut(l, o);
      case UNTIL: case PSL_UNTIL_STRONG: case RELEASES: return on_cut(r, k);
      case PSL_W: case PSL_UNTIL: return on_cut(l, k) || on_cut(r, k);
      case PSL_UNTIL_STRONG_INCL: return on_cut(l, k) && on_cut(r, k);
      case PSL_UNTIL_INCL: return on_cut(l, k);
      case PSL_ABORT: return on_cut(eliminate(l, r), k);
      // The premise of a suffix implication is read with ⊤ and ⊥ swapped:
      // on ⊤ letters it never matches, on ⊥ letters every non-empty match
      // of the premise on ⊤ letters puts the consequence on ⊥ letters.
      case PSL_SUFFIX_OVERLAP: case PSL_SUFFIX_NONOVERLAP:
        if (k == kAccept) return true;
        return !free_nonempty(psl_node_get_left(l)) || on_cut(psl_node_get_right(l), k);
      case PSL_SUFFIX_DIAMOND:
        if (k == kReject) return false;
        return free_nonempty(psl_node_get_left(l)) && on_cut(psl_node_get_right(l), k);
      default: unsupported(op);
    }
  }

  // Repetition counts: lo..hi, hi = -1 for no upper bound.
  std::pair<int, int> repeat_bounds(PslNode_ptr count, int kind)
  {
    if (kind == PSL_PLUS) return {1, -1};
    if (count == nullptr) return kind == PSL_STAR ? std::pair<int, int>{0, -1} : std::pair<int, int>{1, 1};
    if (psl_node_get_op(count) == PSL_RANGE) {
      const int lo = number(psl_node_range_get_low(count), "a repetition needs number bounds");
      PslNode_ptr h = psl_node_range_get_high(count);
      if (psl_node_is_infinite(h)) return {lo, -1};
      return {lo, number(h, "a repetition needs number bounds")};
    }
    const int n = number(count, "a repetition needs a number count");
    return {n, n};
  }
  PslNode_ptr repeat(PslNode_ptr body, int lo, int hi)
  {
    PslNode_ptr c = hi < 0 ? (lo == 0 ? nullptr : mk(PSL_RANGE, num(lo), mk(PSL_INF, nullptr))) : mk(PSL_RANGE, num(lo), num(hi));
    return mk(PSL_SEREREPEATED, mk(PSL_STAR, body), c);
  }
  // b[->n] as {!b[*] ; b}[*n] and b[=n] as {{!b[*] ; b}[*n] ; !b[*]}, so
  // that only concatenation, fusion, the compounds and the star remain.
  PslNode_ptr basic_repetition(PslNode_ptr r, int* lo, int* hi, PslNode_ptr* body)
  {
    PslNode_ptr inner = psl_node_get_left(r);
    const int kind = psl_node_get_op(inner);
    const auto b = repeat_bounds(psl_node_get_right(r), kind);
    *lo = b.first;
    *hi = b.second;
    *body = psl_node_get_left(inner);
    if (*body == nullptr) *body = mk(PSL_SEREBRACKETS, T());
    if (kind == PSL_STAR || kind == PSL_PLUS) return nullptr;
    PslNode_ptr not_b = mk(PSL_SEREREPEATED, mk(PSL_STAR, mk(PSL_SEREBRACKETS, neg(*body))), nullptr);
    PslNode_ptr one = mk(PSL_SERECONCAT, not_b, mk(PSL_SEREBRACKETS, *body));
    PslNode_ptr rep = repeat(mk(PSL_SEREBRACKETS, one), *lo, *hi);
    return kind == PSL_STARMINUSGT ? rep : mk(PSL_SERECONCAT, rep, not_b);
  }

  // Whether r has a non-empty match on ⊤ letters, where every Boolean
  // holds: only the lengths of its matches count then. The lengths are
  // computed up to the size of an automaton of r, which bounds the
  // shortest non-empty match when there is one.
  bool free_nonempty(PslNode_ptr r)
  {
    const size_t n = free_size(r);
    // The lengths are measured over every state of the automaton: a SERE
    // whose repetition counts make more than kFreeLimit of them is refused
    // rather than measured at that cost.
    if (n > kFreeLimit) {
      refuse("abort over a SERE whose repetition counts make more than 4096 states to measure is not supported; "
             "write the SERE with smaller counts");
    }
    const std::vector<char> m = free_lengths(r, n);
    for (size_t k = 1; k <= n; ++k)
      if (m[k]) return true;
    return false;
  }
  static constexpr size_t kFreeLimit = 4096;
  size_t free_size(PslNode_ptr r)
  {
    auto cap = [](size_t x) { return x > kFreeLimit ? kFreeLimit + 1 : x; };
    if (!is_sere(r)) return 2;
    switch (psl_node_get_op(r)) {
      case PSL_SEREBRACKETS: return free_size(psl_node_get_left(r));
      case PSL_SERECONCAT: case PSL_SEREFUSION:
        return cap(free_size(psl_node_get_left(r)) + free_size(psl_node_get_right(r)));
      case PSL_SERECOMPOUND: {
        PslNode_ptr c = psl_node_get_left(r);
        const size_t x = free_size(psl_node_get_left(c)), y = free_size(psl_node_get_right(c));
        if (psl_node_get_op(c) == OR) return cap(x + y + 1);
        // The matches before a cut are those of r && (!a)[*], of r's lengths.
        if (free_all(psl_node_get_right(c))) return x;
        if (free_all(psl_node_get_left(c))) return y;
        if (psl_node_get_op(c) == PSL_2AMPERSAND) return cap(x * y);
        return cap(2 * (x + 1) * (y + 1));
      }
      case PSL_SEREREPEATED: {
        int lo, hi;
        PslNode_ptr body;
        PslNode_ptr basic = basic_repetition(r, &lo, &hi, &body);
        if (basic != nullptr) return free_size(basic);
        const size_t copies = (size_t)std::max(lo, hi) + 1;
        return cap(copies * free_size(body) + 2);
      }
      default: unsupported(psl_node_get_op(r));
    }
  }
  // Whether r matches any number of ⊤ letters: a star of a Boolean.
  bool free_all(PslNode_ptr r)
  {
    if (!is_sere(r)) return false;
    switch (psl_node_get_op(r)) {
      case PSL_SEREBRACKETS: return free_all(psl_node_get_left(r));
      case PSL_SEREREPEATED: {
        PslNode_ptr inner = psl_node_get_left(r);
        if (psl_node_get_op(inner) != PSL_STAR || psl_node_get_right(r) != nullptr) return false;
        PslNode_ptr body = psl_node_get_left(inner);
        while (body != nullptr && psl_node_get_op(body) == PSL_SEREBRACKETS) body = psl_node_get_left(body);
        return body == nullptr || !is_sere(body);
      }
      default: return false;
    }
  }
  // m[k]: r matches k ⊤ letters, for k up to n.
  std::vector<char> free_lengths(PslNode_ptr r, size_t n)
  {
    std::vector<char> m(n + 1, 0);
    if (!is_sere(r)) {
      if (n >= 1) m[1] = 1;
      return m;
    }
    auto join = [&](const std::vector<char>& x, const std::vector<char>& y, size_t shift) {
      // x + y - shift, both parts at least `shift` long.
      std::vector<char> s(n + 1, 0);
      for (size_t i = shift; i <= n; ++i)
        if (x[i])
          for (size_t j = shift; i + j - shift <= n; ++j)
            if (y[j]) s[i + j - shift] = 1;
      return s;
    };
    switch (psl_node_get_op(r)) {
      case PSL_SEREBRACKETS: return free_lengths(psl_node_get_left(r), n);
      case PSL_SERECONCAT: return join(free_lengths(psl_node_get_left(r), n), free_lengths(psl_node_get_right(r), n), 0);
      case PSL_SEREFUSION: return join(free_lengths(psl_node_get_left(r), n), free_lengths(psl_node_get_right(r), n), 1);
      case PSL_SERECOMPOUND: {
        PslNode_ptr c = psl_node_get_left(r);
        const std::vector<char> x = free_lengths(psl_node_get_left(c), n), y = free_lengths(psl_node_get_right(c), n);
        const int op = psl_node_get_op(c);
        bool sx = false, sy = false;  // a match of x (y) no longer than k
        for (size_t k = 0; k <= n; ++k) {
          sx = sx || x[k];
          sy = sy || y[k];
          if (op == OR) m[k] = x[k] || y[k];
          else if (op == PSL_2AMPERSAND) m[k] = x[k] && y[k];
          else m[k] = (x[k] && sy) || (y[k] && sx);
        }
        return m;
      }
      case PSL_SEREREPEATED: {
        int lo, hi;
        PslNode_ptr body;
        PslNode_ptr basic = basic_repetition(r, &lo, &hi, &body);
        if (basic != nullptr) return free_lengths(basic, n);
        const std::vector<char> b = free_lengths(body, n);
        std::vector<char> cur(n + 1, 0);
        cur[0] = 1;
        // Copies beyond n + lo add no new length up to n.
        const size_t last = hi < 0 ? n + (size_t)lo + 1 : (size_t)hi;
        for (size_t c = 0; c <= last; ++c) {
          if (c >= (size_t)lo)
            for (size_t k = 0; k <= n; ++k) m[k] = m[k] || cur[k];
          if (c < last) cur = join(cur, b, 0);
        }
        return m;
      }
      default: unsupported(psl_node_get_op(r));
    }
  }

  // r with every Boolean made TRUE: its matches on any letters are those
  // of r on ⊤ letters.
  PslNode_ptr free_sere(PslNode_ptr r)
  {
    if (!is_sere(r)) return T();
    PslNode_ptr l = psl_node_get_left(r), rr = psl_node_get_right(r);
    const int op = psl_node_get_op(r);
    switch (op) {
      case PSL_SEREBRACKETS: return mk(PSL_SEREBRACKETS, free_sere(l));
      case PSL_SERECONCAT: case PSL_SEREFUSION: return mk(op, free_sere(l), free_sere(rr));
      case PSL_SERECOMPOUND:
        return mk(PSL_SERECOMPOUND, mk(psl_node_get_op(l), free_sere(psl_node_get_left(l)), free_sere(psl_node_get_right(l))));
      case PSL_SEREREPEATED: {
        int lo, hi;
        PslNode_ptr body;
        PslNode_ptr basic = basic_repetition(r, &lo, &hi, &body);
        if (basic != nullptr) return free_sere(basic);
        return mk(PSL_SEREREPEATED, mk(psl_node_get_op(l), free_sere(body)), rr);
      }
      default: unsupported(op);
    }
  }

  // The matches of r that run into the cut at the first a: the words u a z
  // where u holds no a and u followed by 1 + |z| ⊤ letters matches r (the
  // letters of z are free); null when there is none. A match splits where
  // the cut falls: the part before it is read on the real letters, the
  // part after it on ⊤ letters, and both sides of a length-matching or
  // non-length-matching intersection split at the same cycle.
  PslNode_ptr top(PslNode_ptr a, PslNode_ptr r)
  {
    if (!is_sere(r)) return mk(PSL_SEREBRACKETS, a);
    PslNode_ptr l = psl_node_get_left(r), rr = psl_node_get_right(r);
    const int op = psl_node_get_op(r);
    switch (op) {
      case PSL_SEREBRACKETS: return top(a, l);
      case PSL_SERECONCAT: case PSL_SEREFUSION: {
        PslNode_ptr x = top(a, l), y = top(a, rr);
        return unite(x != nullptr ? mk(op, x, free_sere(rr)) : nullptr, y != nullptr ? mk(op, real(a, l), y) : nullptr);
      }
      case PSL_SERECOMPOUND: {
        const int cop = psl_node_get_op(l);
        PslNode_ptr x = psl_node_get_left(l), y = psl_node_get_right(l);
        PslNode_ptr tx = top(a, x), ty = top(a, y);
        if (cop == OR) return unite(tx, ty);
        if (cop == PSL_2AMPERSAND) return tx != nullptr && ty != nullptr ? compound(PSL_2AMPERSAND, tx, ty) : nullptr;
        // The longer match runs into the cut, the other one is any match.
        PslNode_ptr p = tx != nullptr ? compound(AND, tx, unite(real(a, y), ty)) : nullptr;
        PslNode_ptr q = ty != nullptr ? compound(AND, ty, real(a, x)) : nullptr;
        return unite(p, q);
      }
      case PSL_SEREREPEATED: {
        int lo, hi;
        PslNode_ptr body;
        PslNode_ptr basic = basic_repetition(r, &lo, &hi, &body);
        if (basic != nullptr) return top(a, basic);
        if (hi == 0 || (hi > 0 && hi < lo)) return nullptr;
        PslNode_ptr one = top(a, body);
        if (one == nullptr) return nullptr;
        PslNode_ptr fb = free_sere(body);
        PslNode_ptr out = nullptr;
        // m copies before the cut, one into it, then rlo..rhi on ⊤ letters.
        auto term = [&](int m, int mhi, int rlo, int rhi) {
          PslNode_ptr g = one;
          if (mhi != 0) g = mk(PSL_SERECONCAT, real(a, repeat(body, m, mhi)), g);
          if (rlo != 0 || rhi != 0) g = mk(PSL_SERECONCAT, g, repeat(fb, rlo, rhi));
          out = unite(out, g);
        };
        if (hi > 0) {
          for (int m = 0; m < hi; ++m) term(m, m, std::max(0, lo - 1 - m), hi - 1 - m);
        } else {
          for (int m = 0; m < lo; ++m) term(m, m, lo - 1 - m, -1);
          term(lo, -1, 0, -1);
        }
        return out;
      }
      default: unsupported(op);
    }
  }
  // Some match of r runs into the cut at the first a; null when none can
  // (not FALSE: a Boolean holds on ⊤ letters, where an outer abort may
  // read this).
  PslNode_ptr reach(PslNode_ptr a, PslNode_ptr r)
  {
    PslNode_ptr t = top(a, r);
    return t != nullptr ? some(t, T()) : nullptr;
  }

  // A non-nullable SERE as a property: some non-empty match before the
  // first a, or, on ⊤ letters (kAccept), one that runs into the cut.
  PslNode_ptr some_match(PslNode_ptr a, PslNode_ptr r, Cut k)
  {
    PslNode_ptr here = some(real(a, r), T());
    PslNode_ptr into = k == kReject ? nullptr : reach(a, r);
    return into == nullptr ? here : Or(here, into);
  }

  PslNode_ptr cut(PslNode_ptr a, PslNode_ptr f, Cut k)
  {
    if (f == nullptr) return f;
    const Cut o = k == kAccept ? kReject : kAccept;
    PslNode_ptr na = neg(a);
    if (is_sere(f)) {
      // A SERE as a property: some match (one that matches the empty word
      // holds as TRUE does).
      if (nullable(f)) return k == kAccept ? T() : na;
      return some_match(a, f, k);
    }
    if (PslNode_is_propositional(f)) return k == kAccept ? Or(f, a) : And(f, na);
    const int op = psl_node_get_op(f);
    PslNode_ptr l = psl_node_get_left(f), r = psl_node_get_right(f);
    if (is_desugared(op)) {
      PslNode_ptr d = desugar(f);
      if (d != nullptr) return cut(a, d, k);
    }
    // The goal of an until is met before the first a, or at it when it
    // holds on the cut letters (or, weak, the left side does).
    auto until = [&](PslNode_ptr x, PslNode_ptr y, bool strong_until) {
      const bool stop = on_cut(y, k) || (!strong_until && on_cut(x, k));
      PslNode_ptr goal = And(na, cut(a, y, k));
      if (stop) goal = Or(goal, a);
      return mk(strong_until ? PSL_UNTIL_STRONG : PSL_UNTIL, And(na, cut(a, x, k)), goal);
    };
    switch (op) {
      case NOT: return neg(cut(a, l, o));
      case AND: return And(cut(a, l, k), cut(a, r, k));
      case OR: return Or(cut(a, l, k), cut(a, r, k));
      case IMPLIES: return Or(neg(cut(a, l, o)), cut(a, r, k));
      case IFF: return cut(a, And(mk(IMPLIES, l, r), mk(IMPLIES, r, l)), k);
      case OP_NEXT: case PSL_NEXT_STRONG: case PSL_NEXT: case PSL_X_STRONG: case PSL_X: {
        const int n = r == nullptr ? 1 : number(psl_node_get_left(r), "next needs a number as its count");
        PslNode_ptr g = cut(a, l, k);
        // The path is ⊤ (⊥) from a on: there X g holds when g holds on it.
        const bool there = on_cut(l, k);
        for (int i = 0; i < n; ++i) g = there ? Or(a, Xs(g)) : And(na, Xs(g));
        return g;
      }
      case OP_GLOBAL: case PSL_ALWAYS:
        if (on_cut(l, k)) return mk(RELEASES, a, Or(a, cut(a, l, k)));
        return mk(PSL_ALWAYS, And(na, cut(a, l, k)));
      case PSL_NEVER: return cut(a, mk(PSL_ALWAYS, neg(l)), k);
      case OP_FUTURE: case PSL_EVENTUALLY_STRONG: return until(T(), l, true);
      case UNTIL: case PSL_UNTIL_STRONG: return until(l, r, true);
      case PSL_W: case PSL_UNTIL: return until(l, r, false);
      case PSL_UNTIL_STRONG_INCL: return until(l, And(l, r), true);
      case PSL_UNTIL_INCL: return until(l, And(l, r), false);
      case RELEASES: return until(r, And(l, r), false);
      case PSL_ABORT: return cut(a, eliminate(l, r), k);
      case PSL_SUFFIX_NONOVERLAP: {
        // {r} |=> f: a non-empty match of r, then one more cycle.
        PslNode_ptr one = mk(PSL_SEREBRACKETS, T());
        PslNode_ptr p = mk(PSL_SERECONCAT, mk(PSL_SEREFUSION, psl_node_get_left(l), one), one);
        return cut(a, mk(PSL_SUFFIX_OVERLAP, mk(COLON, p, psl_node_get_right(l)), r), k);
      }
      case PSL_SUFFIX_OVERLAP: {
        // The premise is read with ⊤ and ⊥ swapped. On ⊤ letters (kAccept)
        // only the matches before the first a count. On ⊥ letters
        // (kReject) a match that runs into the cut puts the consequence on
        // ⊥ letters, so none may unless the consequence holds there.
        PslNode_ptr p = psl_node_get_left(l), c = psl_node_get_right(l);
        PslNode_ptr g = every(real(a, p), cut(a, c, k));
        PslNode_ptr into = k == kReject && !on_cut(c, kReject) ? reach(a, p) : nullptr;
        return into == nullptr ? g : And(g, neg(into));
      }
      case PSL_SUFFIX_DIAMOND: {
        // Some match of the premise, read on the path: before the first a,
        // or, on ⊤ letters, one that runs into the cut, where the
        // consequence is read on ⊤ letters.
        PslNode_ptr p = psl_node_get_left(l), c = psl_node_get_right(l);
        PslNode_ptr g = some(real(a, p), cut(a, c, k));
        PslNode_ptr into = k == kAccept && on_cut(c, kAccept) ? reach(a, p) : nullptr;
        return into == nullptr ? g : Or(g, into);
      }
      default: unsupported(op);
    }
  }

  // f abort b without abort, for the negation normal form to take.
  PslNode_ptr eliminate(PslNode_ptr f, PslNode_ptr b) { return cut(b, f, kAccept); }

  // Operands the negation normal form keeps as they are under a negation.
  static bool negated_leaf(int op)
  {
    switch (op) {
      case ATOM: case ARRAY: case TRUEEXP: case FALSEEXP: case EQUAL: case NOTEQUAL: case DOT: case BIT: return true;
      default: return false;
    }
  }

  // The operators written out, the rest of the formula as it is. The weak
  // and the inclusive untils become the strong until and release over the
  // same words (y until z is z R (y | z), y until!_ z is y until! (y & z),
  // y until_ z is (y & z) R y), and any other propositional expression (a
  // comparison, a set membership) becomes the equality of itself with TRUE,
  // so that the negation normal form keeps its negation.
  PslNode_ptr write_out(PslNode_ptr q)
  {
    if (q == nullptr || psl_node_is_leaf(q) || psl_node_is_id(q)) return q;
    const int op = psl_node_get_op(q);
    if (is_desugared(op)) {
      PslNode_ptr d = desugar(q);
      if (d != nullptr) return write_out(d);
    }
    if (op == PSL_ABORT) return write_out(eliminate(psl_node_get_left(q), psl_node_get_right(q)));
    if (op == PSL_UNTIL || op == PSL_UNTIL_STRONG_INCL || op == PSL_UNTIL_INCL) {
      PslNode_ptr y = write_out(psl_node_get_left(q)), z = write_out(psl_node_get_right(q));
      if (op == PSL_UNTIL) return mk(RELEASES, z, Or(y, z));
      if (op == PSL_UNTIL_STRONG_INCL) return mk(PSL_UNTIL_STRONG, y, And(y, z));
      return mk(RELEASES, And(y, z), y);
    }
    if (negated_leaf(op)) return q;
    if (op != NOT && op != AND && op != OR && op != IMPLIES && op != IFF && PslNode_is_propositional(q))
      return mk(EQUAL, q, T());
    PslNode_ptr l = write_out(psl_node_get_left(q)), r = write_out(psl_node_get_right(q));
    if (l == psl_node_get_left(q) && r == psl_node_get_right(q)) return q;
    return mk(op, l, r);
  }

  PslNode_ptr run(PslNode_ptr q)
  {
    if (q == nullptr || psl_node_is_leaf(q) || psl_node_is_id(q)) return q;
    const int op = psl_node_get_op(q);
    PslNode_ptr l = psl_node_get_left(q), r = psl_node_get_right(q);
    if (op != NOT) {
      switch (op) {
        case PSL_NEVER: return mk(PSL_ALWAYS, run(neg(l)));
        case PSL_ALWAYS: case PSL_EVENTUALLY_STRONG: case OP_GLOBAL: case OP_FUTURE:
          if (is_sere(l)) return mk(op, exists(l), r);
          return mk(op, run(l), run(r));
        case PSL_SUFFIX_OVERLAP: case PSL_SUFFIX_DIAMOND: {
          PslNode_ptr p = psl_node_get_left(l), c = psl_node_get_right(l);
          PslNode_ptr c2 = is_sere(c) ? exists(run(c)) : run(c);
          return mk(op, mk(COLON, p, c2), strong());
        }
        case IMPLIES: return mk(OR, run(neg(l)), run(r));
        case IFF: return mk(AND, run(mk(OR, neg(l), r)), run(mk(OR, l, neg(r))));
        default: return mk(op, run(l), run(r));
      }
    }
    // A negation; an operand-less one is a strength marker.
    PslNode_ptr x = l;
    if (x == nullptr) return q;
    const int xop = psl_node_get_op(x);
    PslNode_ptr y = psl_node_get_left(x), z = psl_node_get_right(x);
    switch (xop) {
      case ATOM: case ARRAY: case TRUEEXP: case FALSEEXP: return q;
      case NOT: return run(y);
      case IMPLIES: return mk(AND, run(y), run(neg(z)));
      case IFF: return mk(OR, run(mk(AND, y, neg(z))), run(mk(AND, neg(y), z)));
      case OR: return mk(AND, run(neg(y)), run(neg(z)));
      case AND: return mk(OR, run(neg(y)), run(neg(z)));
      case UNTIL: case PSL_UNTIL_STRONG: return mk(RELEASES, run(neg(y)), run(neg(z)));
      case RELEASES: return mk(PSL_UNTIL_STRONG, run(neg(y)), run(neg(z)));
      // y holds until z, or forever: it fails when z stays false until y
      // does. The dual of release does not fit weak until: not (a W b) as
      // (not a) until! (not b) holds on the word a=0 b=1, then b=0, where
      // a W b holds.
      case PSL_W: return mk(PSL_UNTIL_STRONG, run(neg(z)), run(mk(AND, neg(y), neg(z))));
      // The count of a next operator stays: only its operand is negated
      // (dropping it would make not X![2] a read as X! not a).
      case OP_NEXT: case PSL_NEXT_STRONG: case PSL_NEXT: case PSL_X_STRONG: case PSL_X:
        return mk(xop, run(neg(y)), z);
      case OP_GLOBAL: case PSL_ALWAYS: return mk(PSL_EVENTUALLY_STRONG, run(neg(y)));
      case OP_FUTURE: case PSL_EVENTUALLY_STRONG: return mk(PSL_ALWAYS, run(neg(y)));
      case PSL_NEVER: return run(mk(PSL_EVENTUALLY_STRONG, y));
      case EQUAL: case NOTEQUAL: case DOT: case BIT: return q;
      case PSL_SUFFIX_OVERLAP: {
        PslNode_ptr p = psl_node_get_left(y), c = psl_node_get_right(y);
        return mk(PSL_SUFFIX_DIAMOND, mk(COLON, p, run(neg(consequence(c)))), strong());
      }
      case PSL_SUFFIX_DIAMOND: {
        PslNode_ptr p = psl_node_get_left(y), c = psl_node_get_right(y);
        return mk(PSL_SUFFIX_OVERLAP, mk(COLON, p, run(neg(consequence(c)))), strong());
      }
      default:
        if (is_sere(x)) {
          // A SERE that matches the empty word always has a match, so its
          // negation is FALSE; {x} |-> FALSE reads non-empty matches only
          // and would hold (input: not {a[*]} where a is false at once).
          if (nullable(x)) return psl_node_make_false(nodes);
          return mk(PSL_SUFFIX_OVERLAP, mk(COLON, x, psl_node_make_false(nodes)), strong());
        }
        unsupported(xop);
    }
  }
};

}  // namespace

PslNode_ptr PslNNF(NodeMgr_ptr nodes, PslNode_ptr formula)
{
  Nnf n{nodes};
  return n.run(formula);
}

PslNode_ptr PslNNF_write_out(NodeMgr_ptr nodes, PslNode_ptr formula)
{
  Nnf n{nodes};
  return n.write_out(formula);
}

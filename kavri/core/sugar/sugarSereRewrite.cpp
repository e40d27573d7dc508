// SERE rewriting to the intersection-free form (see sugarSereRewrite.h).
#include "kavri/core/sugar/sugarSereRewrite.h"

#include <numeric>

#include "kavri/core/sugar/sugarMemo.h"
#include "kavri/core/sugar/sugarNormalize.h"
#include "kavri/core/sugar/sugarSere.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"

namespace {

bool is_sere_op(PslNode_ptr e)
{
  const int op = e != nullptr ? psl_node_get_op(e) : 0;
  return op >= PSL_SEREBRACKETS && op <= PSL_SEREREPEATED;
}
// Braces around a SERE removed (an element {b} stays).
PslNode_ptr core(PslNode_ptr e)
{
  while (e != nullptr && psl_node_get_op(e) == PSL_SEREBRACKETS && is_sere_op(psl_node_get_left(e)))
    e = psl_node_get_left(e);
  return e;
}
// Every enclosing braces node removed.
PslNode_ptr strip(PslNode_ptr e)
{
  while (e != nullptr && psl_node_get_op(e) == PSL_SEREBRACKETS) e = psl_node_get_left(e);
  return e;
}
int op_of(PslNode_ptr e) { return e != nullptr ? psl_node_get_op(core(e)) : 0; }

struct Rewriter {
  TarvoEnv_ptr env;
  NodeMgr_ptr nodes;
  // The rule that gave the result of the current step (its trace label).
  const char* label = nullptr;

  // Every pass over a SERE is traced, whatever the verbose level: "Enter"
  // with the SERE, then the rule's label with the result (the SERE itself
  // goes to the standard output, the rest to the error stream).
  bool tracing() const { return env != nullptr; }
  void trace(const char* what, PslNode_ptr e) const
  {
    StreamMgr_ptr streams = StreamMgr_of(env);
    fprintf(StreamMgr_get_error_stream(streams), "-- %s -- %s: ", "SERE Rewrite", what);
    fflush(StreamMgr_get_error_stream(streams));
    PslNode_print(stdout, (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), e);
    fflush(stdout);
    fprintf(StreamMgr_get_error_stream(streams), "\n");
  }
  // `r` as the result of the rule `name`; the nested passes that built `r`
  // ran before, so the label is the outermost rule's.
  PslNode_ptr L(const char* name, PslNode_ptr r)
  {
    label = name;
    return r;
  }

  PslNode_ptr mk(int op, PslNode_ptr l, PslNode_ptr r = nullptr) { return psl_new_node(nodes, (PslOp)op, l, r); }
  PslNode_ptr br(PslNode_ptr x) { return mk(PSL_SEREBRACKETS, x); }
  PslNode_ptr band(PslNode_ptr a, PslNode_ptr b) { return br(Psl_make_and(nodes, strip(a), strip(b))); }
  PslNode_ptr and2(PslNode_ptr a, PslNode_ptr b) { return psl_node_make_sere_compound(nodes, a, PSL_2AMPERSAND, b); }
  PslNode_ptr and1(PslNode_ptr a, PslNode_ptr b) { return psl_node_make_sere_compound(nodes, a, AND, b); }
  PslNode_ptr or1(PslNode_ptr a, PslNode_ptr b) { return psl_node_make_sere_compound(nodes, a, OR, b); }
  PslNode_ptr cat(PslNode_ptr a, PslNode_ptr b) { return mk(PSL_SERECONCAT, a, b); }
  PslNode_ptr fuse(PslNode_ptr a, PslNode_ptr b) { return mk(PSL_SEREFUSION, a, b); }
  PslNode_ptr rep(int kind, PslNode_ptr x, PslNode_ptr count = nullptr)
  {
    return mk(PSL_SEREREPEATED, mk(kind, x), count);
  }
  PslNode_ptr false_sere() { return br(psl_node_make_false(nodes)); }
  PslNode_ptr true_star() { return rep(PSL_STAR, br(psl_node_make_true(nodes))); }

  static bool tp(PslNode_ptr x) { return psl_node_sere_is_trans_propositional(x); }
  static bool nullable(PslNode_ptr x) { return psl_sere_contain_empty(x); }
  // The repeated SERE as an element or a SERE (an absent one is TRUE).
  PslNode_ptr e(PslNode_ptr x)
  {
    PslNode_ptr b = psl_node_sere_repeated_get_expr(core(x));
    if (b == nullptr) return br(psl_node_make_true(nodes));
    b = core(b);
    return is_sere_op(b) ? b : br(strip(b));
  }
  static bool uncounted(PslNode_ptr x, int kind)
  {
    x = core(x);
    return x != nullptr && psl_node_get_op(x) == PSL_SEREREPEATED && psl_node_sere_repeated_get_op(x) == kind &&
           psl_node_sere_repeated_get_count(x) == nullptr;
  }
  // A star or plus without count: its one-letter matches and its
  // intersections with a Boolean star are those of the repeated SERE. Any
  // other repetition is not: {a} && {b}[->2] (or {b}[=2]) as {a} && {b}
  // would match a one-letter word, and {a}[*] && {b}[+] (or {{b} ; {c}}[+])
  // as a star of the intersection would match the empty word.
  static bool plain_rep(PslNode_ptr x) { return uncounted(x, PSL_STAR) || uncounted(x, PSL_PLUS); }
  static bool any_rep(PslNode_ptr x)
  {
    return op_of(x) == PSL_SEREREPEATED && !psl_node_sere_is_star_count(core(x));
  }
  // A Boolean star without count: {a}[*0] (only the empty word) is none, or
  // {a}[*0] && {b}[*] would become {a & b}[*].
  static bool propstar(PslNode_ptr x) { return psl_node_is_propstar(x) && uncounted(x, PSL_STAR); }

  // Whether x is (e op M) for dir 1 (or (M op e) for dir 0) as a whole,
  // op being the operator next to e: regrouping a chain of concatenations
  // and fusions moves a part from one operator to the other, which keeps
  // the words only when that part cannot match the empty word. Unchecked,
  // {{a} ; {c}[*]} : {b} && {a} ; TRUE[*] became {a} ; ({c}[*] : {b}),
  // which has other words, and ({a} ; {b}[*]) : {c} | {a} ; {c} became
  // {a} ; ({b}[*] : {c} | {c}), which loses the one-letter word of a and c;
  // at the right end {a} ; ({c}[*] : {b}) && {a} : {b} became {a} : {b},
  // and {b} & ({a} : {c}[*]) ; {c} became {b & a} : ({c}[*] ; {c}).
  bool split_ok(PslNode_ptr x, PslNode_ptr el, int dir) { return psl_sere_split_is_sound(nodes, x, el, dir); }
  bool split_ok_(PslNode_ptr x, PslNode_ptr el, int dir)
  {
    const int op1 = PSL_sere_rewrite_1_get_op(x, el, dir);
    if (op1 <= 0) return false;
    for (PslNode_ptr n = x; n != nullptr;) {
      const int op = psl_node_get_op(n);
      if (op == PSL_SEREBRACKETS) {
        n = psl_node_get_left(n);
        continue;
      }
      PslNode_ptr c = dir == 1 ? psl_node_get_left(n) : psl_node_get_right(n);
      if (psl_node_is_equal(c, el)) return true;
      if (op != op1) {
        PslNode_ptr m = psl_node_prune_date07(nodes, c, el, dir);
        if (m == nullptr || nullable(m)) return false;
      }
      n = c;
    }
    return false;
  }
  // A split of x at its end element (dir 1: left end, 0: right end).
  struct Split {
    PslNode_ptr el = nullptr, rest = nullptr;
    int op = -1;
  };
  bool split(PslNode_ptr x, int dir, Split& s)
  {
    if (!PSL_sere_rewrite_1_is_concat_fusion(x, dir)) return false;
    s.el = dir == 1 ? psl_node_sere_get_leftmost(x) : psl_node_sere_get_rightmost(x);
    if (s.el == nullptr || !split_ok(x, s.el, dir)) return false;
    s.op = PSL_sere_rewrite_1_get_op(x, s.el, dir);
    s.rest = psl_node_prune_date07(nodes, x, s.el, dir);
    return s.rest != nullptr;
  }
  // x = b[*] ; rest with b[*] its leftmost Boolean star. Only a
  // concatenation: after a fusion the star's letters and the next element's
  // overlap, so {{a}[*] : {b}} && {{c} : {d}[+]} split like a concatenation
  // changed its words.
  bool split_star(PslNode_ptr x, Split& s)
  {
    if (!PSL_sere_rewrite_1_is_concat_fusion_prop_star(x, 1)) return false;
    s.el = psl_node_sere_get_leftmost_prop_star(x);
    if (s.el == nullptr || !propstar(s.el) || !split_ok(x, s.el, 1)) return false;
    s.op = PSL_sere_rewrite_1_get_op(x, s.el, 1);
    s.rest = psl_node_prune_date07(nodes, x, s.el, 1);
    return s.op == PSL_SERECONCAT && s.rest != nullptr;
  }

  // The length of every match, or -1 when not fixed or not measured.
  int length(PslNode_ptr r)
  {
    r = strip(r);
    if (r == nullptr || !is_sere_op(r)) return 1;
    const int op = psl_node_get_op(r);
    if (op == PSL_SEREREPEATED) return psl_node_sere_is_star_count_zero(r) ? 0 : -1;
    if (op == PSL_SERECONCAT || op == PSL_SEREFUSION) {
      const int a = length(psl_node_get_left(r)), b = length(psl_node_get_right(r));
      if (a < 0 || b < 0) return -1;
      if (op == PSL_SEREFUSION && (a == 0 || b == 0)) return -1;
      return a + b - (op == PSL_SEREFUSION ? 1 : 0);
    }
    return -1;
  }
  PslNode_ptr copies(PslNode_ptr x, int n)
  {
    PslNode_ptr c = x;
    for (int k = 1; k < n; ++k) c = cat(x, c);
    return c;
  }

  PslNode_ptr pass(PslNode_ptr q, char* changed)
  {
    if (q == nullptr) return nullptr;
    const bool traced = tracing();
    if (traced) trace("Enter", q);
    if (psl_node_is_leaf(q) || psl_node_is_id(q) || PslNode_is_trans_propositional(q)) return q;
    if (psl_node_get_op(q) == PSL_SEREBRACKETS && PslNode_is_trans_propositional(psl_node_get_left(q))) {
      if (traced) trace("PSL_SERE 1:Exit", q);
      return q;
    }
    if (void* m = sere_memoized(env, q)) return (PslNode_ptr)m;
    PslNode_ptr res = step(q, changed);
    if (traced) trace(label, res);
    sere_memoize(env, q, res);
    return res;
  }

  PslNode_ptr step(PslNode_ptr q, char* changed)
  {
    const int op = psl_node_get_op(q);
    if (op == PSL_SEREBRACKETS) return L("PSL_SERE 2:Exit", pass(psl_node_get_left(q), changed));
    if (op == PSL_SEREREPEATED) {
      PslNode_ptr inner = psl_node_get_left(q);
      PslNode_ptr body = psl_node_get_left(inner);
      return L("r[]:Exit",
               mk(op, mk(psl_node_get_op(inner), body == nullptr ? nullptr : core(body)), psl_node_get_right(q)));
    }
    char f1 = 0, f2 = 0;
    if (op == PSL_SERECOMPOUND) {
      PslNode_ptr c = psl_node_get_left(q);
      PslNode_ptr u = pass(psl_node_get_left(c), &f1), t = pass(psl_node_get_right(c), &f2);
      const int cop = psl_node_get_op(c);
      PslNode_ptr r = cop == PSL_2AMPERSAND ? length_and(u, t, changed) : cop == AND ? and_(u, t, changed)
                                                                                    : or_(u, t, changed);
      if (r != nullptr) return r;
      if (f1 || f2) *changed = 1;
      if (cop == PSL_2AMPERSAND) return L("&&17:Exit", br(and2(u, t)));
      return cop == AND ? L("&17:Exit", and1(u, t)) : L("|2:Exit", or1(u, t));
    }
    PslNode_ptr u = pass(psl_node_get_left(q), &f1), t = pass(psl_node_get_right(q), &f2);
    if (f1 || f2) *changed = 1;
    return L("fall back:Exit", mk(op, u, t));
  }

  // u && t by the first rule that applies; null when none does.
  PslNode_ptr length_and(PslNode_ptr u, PslNode_ptr t, char* changed)
  {
    const char before = *changed;
    *changed = 1;
    const bool tu = tp(u), tt = tp(t);
    const int ou = op_of(u), ot = op_of(t);
    if (tu && tt) return L("&&1:Exit", band(u, t));
    if (tu && plain_rep(t)) return L("&&2:Exit", and2(psl_node_sere_get_leftmost(u), e(t)));
    if (tt && plain_rep(u)) return L("&&2:Exit", and2(psl_node_sere_get_leftmost(t), e(u)));
    if (tu && ot == PSL_SEREFUSION)
      return L("&&3:Exit",
               and2(and2(psl_node_sere_get_leftmost(u), psl_node_get_left(core(t))), psl_node_get_right(core(t))));
    if (tt && ou == PSL_SEREFUSION)
      return L("&&4:Exit",
               and2(and2(psl_node_sere_get_leftmost(t), psl_node_get_left(core(u))), psl_node_get_right(core(u))));
    // A one-letter match of l ; r: one part matches the letter, the other
    // the empty word.
    if ((tu && ot == PSL_SERECONCAT) || (tt && ou == PSL_SERECONCAT)) {
      PslNode_ptr b = tu ? u : t, c = core(tu ? t : u);
      PslNode_ptr l = psl_node_get_left(c), r = psl_node_get_right(c);
      const bool el = nullable(l), er = nullable(r);
      if (!el && !er) return L(tu ? "&&5.1:Exit" : "&&6.1:Exit", false_sere());
      if (!el) return L(tu ? "&&5.2:Exit" : "&&6.2:Exit", and2(b, l));
      if (!er) return L(tu ? "&&5.3:Exit" : "&&6.3:Exit", and2(b, r));
      return L(tu ? "&&5.4:Exit" : "&&6.4:Exit", or1(and2(b, l), and2(b, r)));
    }
    if (propstar(u) && (ot == PSL_SERECONCAT || ot == PSL_SEREFUSION))
      return L("&&7:Exit", mk(ot, and2(u, psl_node_get_left(core(t))), and2(u, psl_node_get_right(core(t)))));
    if (propstar(t) && (ou == PSL_SERECONCAT || ou == PSL_SEREFUSION))
      return L("&&8:Exit", mk(ou, and2(t, psl_node_get_left(core(u))), and2(t, psl_node_get_right(core(u)))));
    if (propstar(u) && propstar(t)) return L("&&9:Exit", rep(PSL_STAR, band(e(u), e(t))));
    // A Boolean star and a star (plus) of r: the star (plus) of the words
    // of r made of that Boolean.
    if (propstar(u) && plain_rep(t)) return L("&&10:Exit", rep(psl_node_sere_repeated_get_op(core(t)), and2(u, e(t))));
    if (propstar(t) && plain_rep(u)) return L("&&11:Exit", rep(psl_node_sere_repeated_get_op(core(u)), and2(t, e(u))));
    Split su, st;
    if (split(u, 1, su) && split(t, 1, st) && su.op == st.op)
      return L("&&12:Exit", mk(su.op, band(su.el, st.el), pass(and2(su.rest, st.rest), changed)));
    if (split(u, 0, su) && split(t, 0, st) && su.op == st.op)
      return L("&&13:Exit", mk(su.op, pass(and2(su.rest, st.rest), changed), band(su.el, st.el)));
    const bool pu = split_star(u, su), pt = split_star(t, st);
    if (pu && split(t, 1, st) && st.op == PSL_SERECONCAT)
      return L("&&14:Exit", or1(and2(su.rest, t), cat(band(e(su.el), st.el), and2(u, st.rest))));
    if (pt && split(u, 1, su) && su.op == PSL_SERECONCAT)
      return L("&&15:Exit", or1(and2(st.rest, u), cat(band(e(st.el), su.el), and2(t, su.rest))));
    if (pu && pt) {
      split_star(u, su);
      split_star(t, st);
      return L("&&16:Exit", cat(rep(PSL_STAR, band(e(su.el), e(st.el))), or1(and2(su.rest, t), and2(u, st.rest))));
    }
    if (uncounted(u, PSL_STAR) && uncounted(t, PSL_STAR)) {
      const int n = length(e(u)), m = length(e(t));
      if (n > 0 && m > 0) {
        const int k = n / std::gcd(n, m) * m;
        return L("&&16:Exit", rep(PSL_STAR, and2(copies(e(u), k / n), copies(e(t), k / m))));
      }
    }
    *changed = before;
    return nullptr;
  }

  // u & t: one matches a word and the other a prefix of it.
  PslNode_ptr and_(PslNode_ptr u, PslNode_ptr t, char* changed)
  {
    const char before = *changed;
    *changed = 1;
    const bool tu = tp(u), tt = tp(t);
    const int ou = op_of(u), ot = op_of(t);
    if (tu && tt) return L("&1:Exit", band(u, t));
    Split su, st;
    if (tu && split(t, 1, st)) return L("&2:Exit", mk(st.op, band(u, st.el), pass(st.rest, changed)));
    if (tt && split(u, 1, su)) return L("&3:Exit", mk(su.op, band(t, su.el), pass(su.rest, changed)));
    // A one-letter u: t matches a word starting with it, or t matches the
    // empty word; without that second case {a} & ({b}[*] ; {c}[*]) would
    // miss the word "a" with b and c false. u alone is no match when t
    // cannot match the empty word: {a} & {b}[+] needs b at the letter.
    auto letter = [&](PslNode_ptr b, PslNode_ptr r) { return nullable(r) ? or1(b, fuse(b, r)) : fuse(b, r); };
    if ((tu && ot == PSL_SERECONCAT) || (tt && ou == PSL_SERECONCAT)) {
      PslNode_ptr b = tu ? u : t, c = tu ? t : u, cc = core(c);
      PslNode_ptr l = psl_node_get_left(cc), r = psl_node_get_right(cc);
      const bool el = nullable(l), er = nullable(r);
      if (el && er) return L(tu ? "&4.4:Exit" : "&5.4:Exit", letter(b, c));
      if (!el && er) return L(tu ? "&4.2:Exit" : "&5.2:Exit", or1(fuse(b, c), and2(b, l)));
      if (el && !er) return L(tu ? "&4.3:Exit" : "&5.3:Exit", or1(fuse(b, c), and2(b, r)));
      return L(tu ? "&4.1:Exit" : "&5.1:Exit", fuse(b, c));
    }
    // Under fusion an empty match of either rest would stand for a
    // non-empty one, so fused rests must not match the empty word:
    // {a : {c}[*]} & {TRUE : b} as {a & TRUE} : ({c}[*] & {b}) has other
    // words.
    if (split(u, 1, su) && split(t, 1, st) && su.op == st.op &&
        (su.op == PSL_SERECONCAT || (!nullable(su.rest) && !nullable(st.rest))))
      return L("&6:Exit", mk(su.op, band(su.el, st.el), pass(and1(su.rest, st.rest), changed)));
    if (tu && any_rep(t)) return L("&8:Exit", letter(u, t));
    if (tt && any_rep(u)) return L("&9:Exit", letter(t, u));
    if (tu && ot == PSL_SEREFUSION) return L("&10:Exit", fuse(u, t));
    if (tt && ou == PSL_SEREFUSION) return L("&11:Exit", fuse(t, u));
    if (propstar(u)) return L("&12:Exit", or1(t, cat(and2(u, t), u)));
    if (propstar(t)) return L("&13:Exit", or1(u, cat(and2(t, u), t)));
    if (uncounted(u, PSL_STAR) && uncounted(t, PSL_STAR)) return L("&14:Exit", or1(u, t));
    if (uncounted(u, PSL_STAR)) return L("&15:Exit", or1(t, and2(u, cat(t, true_star()))));
    if (uncounted(t, PSL_STAR)) return L("&16:Exit", or1(u, and2(t, cat(u, true_star()))));
    *changed = before;
    return nullptr;
  }

  PslNode_ptr or_(PslNode_ptr u, PslNode_ptr t, char* changed)
  {
    Split su, st;
    if (split(u, 1, su) && split(t, 1, st) && psl_node_is_equal(su.el, st.el) && su.op == st.op) {
      *changed = 1;
      return L("|1.1:Exit", mk(su.op, su.el, pass(or1(su.rest, st.rest), changed)));
    }
    if (PSL_sere_rewrite_1_is_concat_fusion(u, 1) && PSL_sere_rewrite_1_is_concat_fusion(t, 1) &&
        psl_node_is_equal(psl_node_sere_get_leftmost(u), psl_node_sere_get_leftmost(t)) &&
        PSL_sere_rewrite_1_get_op(u, psl_node_sere_get_leftmost(u), 1) == -1 &&
        PSL_sere_rewrite_1_get_op(t, psl_node_sere_get_leftmost(t), 1) == -1)
      return L("|1.2:Exit", psl_node_sere_get_leftmost(u));
    return nullptr;
  }
};

}  // namespace

bool psl_sere_split_is_sound(NodeMgr_ptr nodes, PslNode_ptr x, PslNode_ptr el, int dir)
{
  Rewriter w{nullptr, nodes};
  return w.split_ok_(x, el, dir);
}

PslNode_ptr PSL_sere_rewrite_1(TarvoEnv_ptr env, PslNode_ptr sere, char* changed)
{
  Rewriter w{env, (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR)};
  return w.pass(sere, changed);
}

PslNode_ptr PSL_rewrite_sere(TarvoEnv_ptr env, PslNode_ptr sere)
{
  if (sere == nullptr) return nullptr;
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  PslNode_ptr s0 = psl_node_sere_remove_star_count(nodes, sere);
  PslNode_ptr s = s0;
  // A pass that finds a SERE in the table reports no change although it
  // may return a different SERE, one left by an earlier single pass: one
  // PSL_sere_rewrite_1 over {a} && {b ; c[*]} leaves {a} && {b} there, and
  // stopping on the clear flag would return that intersection instead of
  // {a & b}. A different result counts as a change unless the table holds
  // it as its own rewriting (a final result, stored below), so a second
  // rewriting of the same SERE still ends after one pass.
  for (;;) {
    char changed = 0;
    PslNode_ptr next = PSL_sere_rewrite_1(env, s, &changed);
    const bool again = changed || (next != s && sere_memoized(env, next) != (void*)next);
    s = next;
    if (!again) break;
  }
  sere_memoize(env, s0, s);
  sere_memoize(env, s, s);
  return s;
}

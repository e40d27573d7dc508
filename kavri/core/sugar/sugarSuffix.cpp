// Suffix-operator and separated-form rewriting (see sugarSuffix.h).
#include "kavri/core/sugar/sugarSuffix.h"

#include <cstdio>

#include "kavri/core/sugar/sugarMemo.h"
#include "kavri/core/sugar/sugarSere.h"
#include "kavri/core/sugar/sugarSereRewrite.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/parser/psl/pslConv.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Rewrites suffix operators over SEREs into temporal formulas by cases on the SERE, and splits the
// separated form always (b -> r |-> phi) into smaller formulas linked by fresh variables. The
// diamond operator asks for some match of r with phi at its last letter, the overlapping one for
// phi at the last letter of every match, so the rules come in an existential and a universal form.
// Rewritten formulas and variables are kept in tables of the environment and outlast a call. A
// last walk sorts separated conjuncts into LTL and suffix formulas. The counter here is shared by
// all environments.
unsigned date_counter = 0;

PslNode_ptr strip(PslNode_ptr e)
{
  while (e != nullptr && psl_node_get_op(e) == PSL_SEREBRACKETS) e = psl_node_get_left(e);
  return e;
}
// Relies on the SERE operators being contiguous from PSL_SEREBRACKETS to PSL_SEREREPEATED: an
// operator inserted between them would count as a SERE too.
bool is_sere_op(PslNode_ptr e)
{
  const int op = e != nullptr ? psl_node_get_op(e) : 0;
  return op >= PSL_SEREBRACKETS && op <= PSL_SEREREPEATED;
}
// Unlike strip, this keeps the braces of an element: {{a}} becomes {a} here and a there.
PslNode_ptr core(PslNode_ptr e)
{
  while (e != nullptr && psl_node_get_op(e) == PSL_SEREBRACKETS && is_sere_op(psl_node_get_left(e)))
    e = psl_node_get_left(e);
  return e;
}
// |=> is included so that it reaches the rewriting rules, which stop with an error, instead of
// being rebuilt like an ordinary operator.
bool is_suffix(PslNode_ptr q)
{
  const int op = q != nullptr ? psl_node_get_op(q) : 0;
  return op == PSL_SUFFIX_OVERLAP || op == PSL_SUFFIX_DIAMOND || op == PSL_SUFFIX_NONOVERLAP;
}
// The count matters: {a}[*0] is a star by its operator but matches just the empty word, so the
// star rules must not take it.
bool uncounted(PslNode_ptr x, int kind)
{
  x = core(x);
  return x != nullptr && psl_node_get_op(x) == PSL_SEREREPEATED && psl_node_sere_repeated_get_op(x) == kind &&
         psl_node_sere_repeated_get_count(x) == nullptr;
}

// Holds no state of its own beyond the two handles, so each entry point builds a new one.
struct Rw {
  TarvoEnv_ptr env;
  NodeMgr_ptr nodes;

  PslNode_ptr mk(int op, PslNode_ptr l, PslNode_ptr r = nullptr) { return psl_new_node(nodes, (PslOp)op, l, r); }
  // The layout that all readers here depend on: the SERE is the left child of the COLON node and
  // the consequent its right child.
  PslNode_ptr suffix(int a, PslNode_ptr p, PslNode_ptr c) { return mk(a, mk(COLON, p, c), mk(NOT, nullptr)); }
  PslNode_ptr T() { return psl_node_make_true(nodes); }
  PslNode_ptr F() { return psl_node_make_false(nodes); }
  PslNode_ptr AND_(PslNode_ptr a, PslNode_ptr b) { return Psl_make_and(nodes, a, b); }
  PslNode_ptr OR_(PslNode_ptr a, PslNode_ptr b) { return Psl_make_or(nodes, a, b); }
  PslNode_ptr IMP(PslNode_ptr a, PslNode_ptr b) { return Psl_make_imply(nodes, a, b); }
  PslNode_ptr NEG(PslNode_ptr a) { return Psl_make_not(nodes, a); }
  PslNode_ptr Xs(PslNode_ptr a) { return mk(PSL_X_STRONG, a); }
  PslNode_ptr U(PslNode_ptr a, PslNode_ptr b) { return mk(PSL_UNTIL_STRONG, a, b); }
  PslNode_ptr R(PslNode_ptr a, PslNode_ptr b) { return mk(RELEASES, a, b); }
  PslNode_ptr always(PslNode_ptr a) { return mk(PSL_ALWAYS, a); }

  // Does not return. |=> has to be replaced before either rewriting runs.
  [[noreturn]] void unexpected(const char* where)
  {
    StreamMgr_print_error(StreamMgr_of(env), "%s: Unexpected suffix operator |=> \n", where);
    UTILS_UNREACHABLE();
  }

  /* ------------------------------------------------- suffix operators */

  PslNode_ptr suf(PslNode_ptr q, char* changed)
  {
    if (q == nullptr || psl_node_is_leaf(q) || psl_node_is_id(q)) return q;
    if (void* m = suffix_operator_memoized(env, q)) return (PslNode_ptr)m;
    PslNode_ptr res;
    if (!is_suffix(q)) {
      const int op = psl_node_get_op(q);
      char f1 = 0, f2 = 0;
      PslNode_ptr l = suf(psl_node_get_left(q), &f1), r = suf(psl_node_get_right(q), &f2);
      if (f1 || f2) *changed = 1;
      switch (op) {
        case IMPLIES: res = IMP(l, r); break;
        case OR: res = OR_(l, r); break;
        case AND: res = AND_(l, r); break;
        case NOT: res = NEG(l); break;
        default: res = mk(op, l, r);
      }
    } else {
      // The rule receives the whole suffix node; its SERE and consequent are not visited by the
      // generic descent above.
      res = suffix_rule(q, changed);
    }
    suffix_operator_memoize(env, q, res);
    return res;
  }

  PslNode_ptr suffix_rule(PslNode_ptr q, char* changed)
  {
    const int a = psl_node_get_op(q);
    if (a == PSL_SUFFIX_NONOVERLAP) unexpected("PSL_suffix_operators_rewrite_1");
    const bool E = a == PSL_SUFFIX_DIAMOND;
    PslNode_ptr p = psl_node_get_left(psl_node_get_left(q)), phi = psl_node_get_right(psl_node_get_left(q));
    // The cases below test the intersection-free form, not the SERE as written; p is kept for the
    // comparison at the end.
    PslNode_ptr r = PSL_rewrite_sere(env, p);
    // The local flag can be dropped because the enclosing rule already reports a change.
    auto again = [&](PslNode_ptr prem, PslNode_ptr c) {
      char f = 0;
      return suf(suffix(a, prem, c), &f);
    };
    *changed = 1;
    PslNode_ptr rc = core(r);
    // An empty match has no last letter at which phi could be checked, so no match exists: false
    // for the diamond, true for the universal form.
    if (psl_node_sere_is_star_count_zero(rc)) return E ? F() : T();
    if (psl_node_sere_is_trans_propositional(r)) {
      PslNode_ptr b2 = strip(psl_node_sere_get_leftmost(r));
      // phi goes in as it stands, so a suffix operator nested in it is left for a further call,
      // which the changed flag asks for.
      return E ? AND_(b2, phi) : IMP(b2, phi);
    }
    if (PSL_sere_rewrite_1_is_concat_fusion(r, 1)) {
      PslNode_ptr L = psl_node_sere_get_leftmost(r);
      PslNode_ptr rest = psl_node_prune_date07(nodes, r, L, 1);
      // The rest must not match the empty word: {a} ; {c}[*] also matches "a" alone, and a rest
      // started at the next letter would miss that match.
      if (rest != nullptr && !psl_sere_contain_empty(rest) && psl_sere_split_is_sound(nodes, r, L, 1)) {
        PslNode_ptr d = again(rest, phi);
        // A concatenated rest starts one letter later, a fused one on the same letter: {a} ; {b}
        // |-> phi gives a -> X (b -> phi), while {a} : {b} gives a -> (b -> phi).
        if (PSL_sere_rewrite_1_get_op(r, L, 1) == PSL_SERECONCAT) d = Xs(d);
        return E ? AND_(strip(L), d) : IMP(strip(L), d);
      }
    }
    if (psl_node_sere_is_or(rc)) {
      PslNode_ptr c = again(psl_node_sere_compound_get_left(rc), phi);
      PslNode_ptr e = again(psl_node_sere_compound_get_right(rc), phi);
      // Some match of either alternative is enough for the diamond; the universal form must hold
      // for the matches of both.
      return E ? OR_(c, e) : AND_(c, e);
    }
    if (PSL_sere_rewrite_1_is_concat_fusion_prop_plus(r, 1)) {
      PslNode_ptr c = first_on_left(r, [](PslNode_ptr n) {
        PslNode_ptr s = strip(n);
        return s != nullptr && psl_node_get_op(s) == PSL_SEREREPEATED && psl_node_sere_is_plus(s) &&
               PslNode_is_propositional(strip(psl_node_sere_repeated_get_expr(s)));
      });
      PslNode_ptr rest = c == nullptr ? nullptr : psl_node_prune_date07(nodes, r, c, 1);
      if (rest != nullptr && PSL_sere_rewrite_1_get_op(r, c, 1) == PSL_SERECONCAT && !psl_sere_contain_empty(rest) &&
          psl_sere_split_is_sound(nodes, r, c, 1)) {
        PslNode_ptr f = strip(psl_node_sere_repeated_get_expr(strip(c)));
        PslNode_ptr d = again(rest, phi);
        // The plus takes at least one letter, so f is needed now and the rest may start at any
        // later letter as long as f held up to it. In the universal form d is due at each such
        // letter, up to and including the first where f fails.
        return E ? AND_(f, Xs(U(f, d))) : IMP(f, Xs(R(NEG(f), d)));
      }
    }
    // When r itself could match the empty word, the rest could too, and starting it after the star
    // would lose the matches made of the star alone.
    if (PSL_sere_rewrite_1_is_concat_fusion_prop_star(r, 1) && !psl_sere_contain_empty(r)) {
      PslNode_ptr c = psl_node_sere_get_leftmost_prop_star(r);
      PslNode_ptr rest = psl_node_prune_date07(nodes, r, c, 1);
      // A counted star ([*0]) is not a Boolean star, and the star leaves the
      // chain only when regrouping the rest keeps the words.
      if (uncounted(c, PSL_STAR) && PSL_sere_rewrite_1_get_op(r, c, 1) == PSL_SERECONCAT &&
          psl_sere_split_is_sound(nodes, r, c, 1)) {
        PslNode_ptr e = strip(psl_node_sere_repeated_get_expr(strip(c)));
        PslNode_ptr d = again(rest, phi);
        // Unlike the plus there is no leading step: with zero letters taken by the star, d is
        // already due at the current letter.
        return E ? U(e, d) : R(NEG(e), d);
      }
    }
    if (psl_node_get_op(rc) == PSL_SERECONCAT) {
      PslNode_ptr l = psl_node_get_left(rc), r2 = psl_node_get_right(rc);
      // The right part starts one letter after the left ends, hence the next operator around the
      // inner suffix formula. With an empty match on either side that shift would be wrong.
      if (!psl_sere_contain_empty(l) && !psl_sere_contain_empty(r2)) return again(l, Xs(again(r2, phi)));
      if (psl_node_is_propstar(r2) && uncounted(r2, PSL_STAR) && !psl_sere_contain_empty(r)) {
        PslNode_ptr e = strip(psl_node_sere_repeated_get_expr(core(r2)));
        // The star begins after the last letter of l, so e is tested one letter ahead while phi is
        // tested at the current one: zero repetitions check phi right where l ends.
        return again(l, E ? U(Xs(e), phi) : R(Xs(NEG(e)), phi));
      }
    }
    if (psl_node_get_op(rc) == PSL_SEREFUSION)
      return again(psl_node_get_left(rc), again(psl_node_get_right(rc), phi));
    char f = 0;
    // No rule took the SERE apart, so the operator stays and just its consequent is rewritten.
    PslNode_ptr phi2 = suf(phi, &f);
    *changed = f || r != p;
    return suffix(a, r, phi2);
  }

  template <class P>
  static PslNode_ptr first_on_left(PslNode_ptr r, P is)
  {
    // The test comes before the descent, so the node returned may still carry its outer braces;
    // the caller strips them.
    while (r != nullptr) {
      if (is(r)) return r;
      const int op = psl_node_get_op(r);
      if (op != PSL_SEREBRACKETS && op != PSL_SERECONCAT && op != PSL_SEREFUSION) return nullptr;
      r = psl_node_get_left(r);
    }
    return nullptr;
  }

  /* --------------------------------------------------- separated form */

  PslNode_ptr var(PslNode_ptr key, lsList vars)
  {
    PslNode_ptr v = (PslNode_ptr)sonf_replace_var_normalize_memoized(env, key);
    if (v == nullptr) {
      v = PslNormalize_date_make_new_variable(env);
      sonf_replace_var_normalize_memoize(env, key, v);
    }
    // Appended on a table hit as well, so the caller also learns of variables made by an earlier
    // call; asking twice for one key lists the variable twice.
    lsNewEnd(vars, (lsGeneric)PslNode_convert_id(env, v, CONV_PSL_TO_CORE), nullptr);
    return v;
  }
  // Gives one formula several variables by pairing it with a number. The right child is that
  // number cast to a pointer, so the node serves as a table key and must not be walked.
  PslNode_ptr key(PslNode_ptr q, long k) { return mk(GOTO, q, (PslNode_ptr)k); }

  PslNode_ptr sonf(PslNode_ptr q, lsList vars, char* changed)
  {
    if (q == nullptr || psl_node_is_leaf(q) || psl_node_is_id(q)) return q;
    if (opt_verbose_level_gt(OptsHandler_of(env), 2)) {
      Logger_nlog(Logger_of(env), (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER),
                  "--- %s: rewriting formula %N\n", "PSL_sonf_rewrite_1", q);
    }
    if (psl_node_get_op(q) == AND) {
      char f1 = 0, f2 = 0;
      PslNode_ptr x = sonf(psl_node_get_left(q), vars, &f1), y = sonf(psl_node_get_right(q), vars, &f2);
      if (f1 || f2) *changed = 1;
      return AND_(x, y);
    }
    if (!psl_node_is_separated_suffix(q)) return q;
    PslNode_ptr imp = psl_node_get_left(q);
    PslNode_ptr b = psl_node_get_left(imp), s = psl_node_get_right(imp);
    const int a = psl_node_get_op(s);
    if (a == PSL_SUFFIX_NONOVERLAP) unexpected("PSL_sonf_rewrite_1");
    const bool E = a == PSL_SUFFIX_DIAMOND;
    PslNode_ptr r = psl_node_get_left(psl_node_get_left(s)), phi = psl_node_get_right(psl_node_get_left(s));
    PslNode_ptr rc = core(r);
    // Each part is rewritten again at once. The implication is built with mk, since a simplifying
    // constructor could remove the shape that psl_node_is_separated_suffix looks for.
    auto sep = [&](PslNode_ptr lhs, int op, PslNode_ptr prem, PslNode_ptr c) {
      return sonf(always(mk(IMPLIES, lhs, suffix(op, prem, c))), vars, changed);
    };
    *changed = 1;
    if (psl_node_sere_is_trans_propositional(r)) {
      PslNode_ptr b2 = strip(psl_node_sere_get_leftmost(r));
      return always(IMP(b, E ? AND_(b2, phi) : IMP(b2, phi)));
    }
    const int op = psl_node_get_op(rc);
    if (op == PSL_SEREFUSION) {
      // g marks the letter shared by both parts: the left match ends on it and the right one
      // starts on it.
      PslNode_ptr g = var(q, vars);
      return AND_(sep(b, a, psl_node_get_left(rc), g), sep(g, a, psl_node_get_right(rc), phi));
    }
    if (op == PSL_SERECONCAT && !psl_sere_contain_empty(psl_node_get_left(rc)) &&
        !psl_sere_contain_empty(psl_node_get_right(rc))) {
      // g marks the end of the left match and h the letter after it. For {a} ; {c} this gives g ->
      // X h, b -> (a -> g) and h -> (c -> phi), each under always.
      PslNode_ptr g = var(key(q, 1), vars), h = var(key(q, 2), vars);
      return AND_(always(mk(IMPLIES, g, Xs(h))),
                  AND_(sep(b, a, psl_node_get_left(rc), g), sep(h, a, psl_node_get_right(rc), phi)));
    }
    if (psl_node_sere_is_or(rc)) {
      PslNode_ptr r1 = psl_node_sere_compound_get_left(rc), r2 = psl_node_sere_compound_get_right(rc);
      PslNode_ptr h = var(key(q, 1), vars), l = var(key(q, 2), vars);
      // For the diamond b has to choose an alternative, and h or l records the choice; the
      // universal form needs none, as b starts both.
      if (E)
        return AND_(always(mk(IMPLIES, b, OR_(h, l))),
                    AND_(sep(h, PSL_SUFFIX_DIAMOND, r1, phi), sep(l, PSL_SUFFIX_DIAMOND, r2, phi)));
      return AND_(sep(b, a, r1, phi), sep(b, a, r2, phi));
    }
    // The non-empty matches of x[*] and x[+] are chains of matches of x,
    // each starting one letter after the last ended: g marks the ends.
    // Only the universal form is split; an existential chain needs an
    // eventuality that a bare variable cannot carry.
    if (!E && (uncounted(r, PSL_PLUS) || uncounted(r, PSL_STAR))) {
      PslNode_ptr x = psl_node_sere_repeated_get_expr(rc);
      if (x == nullptr) x = mk(PSL_SEREBRACKETS, T());
      else if (!is_sere_op(x)) x = mk(PSL_SEREBRACKETS, x);
      PslNode_ptr g = var(q, vars);
      // The leading {TRUE} consumes the letter where the previous match ended. With x = {a} and g
      // at letter 1, TRUE takes letter 1 and a is tested at letter 2, where g is set again.
      PslNode_ptr next = mk(PSL_SERECONCAT, mk(PSL_SEREBRACKETS, T()), x);
      return AND_(always(mk(IMPLIES, g, phi)), AND_(sep(b, a, x, g), sep(g, a, next, g)));
    }
    // The diamond over the empty word is false, so b must never hold; the universal form asks
    // nothing.
    if (psl_node_sere_is_star_count_zero(rc)) return E ? always(NEG(b)) : T();
    *changed = 0;
    return q;
  }

  void extract(PslNode_ptr q, lsList ltl, lsList sonf_list)
  {
    if (q == nullptr) return;
    // Tested first because a separated suffix formula is itself an always or global node and would
    // otherwise go to the LTL conversion below.
    if (psl_node_is_separated_suffix(q)) {
      lsNewEnd(sonf_list, (lsGeneric)q, nullptr);
      return;
    }
    const int op = psl_node_get_op(q);
    if (op == AND) {
      extract(psl_node_get_left(q), ltl, sonf_list);
      extract(psl_node_get_right(q), ltl, sonf_list);
      return;
    }
    if (op == OP_GLOBAL || op == PSL_ALWAYS) {
      lsNewEnd(ltl, (lsGeneric)PslNode_pslltl2ltl(env, q, CONV_PSL_TO_CORE), nullptr);
      return;
    }
    StreamMgr_print_error(StreamMgr_of(env), "--- %s: unexpected PSL operator %d \n", "PSL_sonf_extract_sonf_ltl", op);
    UTILS_UNREACHABLE();
  }
};

Rw rw(TarvoEnv_ptr env) { return Rw{env, (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR)}; }

}  // namespace

bool psl_node_is_separated_suffix(PslNode_ptr q)
{
  if (q == nullptr || (psl_node_get_op(q) != OP_GLOBAL && psl_node_get_op(q) != PSL_ALWAYS)) return false;
  PslNode_ptr imp = psl_node_get_left(q);
  if (imp == nullptr || psl_node_get_op(imp) != IMPLIES || !PslNode_is_propositional(psl_node_get_left(imp)))
    return false;
  PslNode_ptr s = psl_node_get_right(imp);
  // Looks at the consequent alone; the SERE may have any form. A consequent that is a SERE is
  // refused before the propositional test.
  return is_suffix(s) && !is_sere_op(psl_node_get_right(psl_node_get_left(s))) &&
         PslNode_is_propositional(psl_node_get_right(psl_node_get_left(s)));
}

PslNode_ptr PSL_suffix_operators_rewrite_1(TarvoEnv_ptr env, PslNode_ptr formula, char* changed)
{
  *changed = 0;
  return rw(env).suf(formula, changed);
}

// new_vars is appended to, not cleared, and receives the variables converted to core identifiers.
PslNode_ptr PSL_sonf_rewrite_1(TarvoEnv_ptr env, PslNode_ptr formula, lsList new_vars, char* changed)
{
  *changed = 0;
  return rw(env).sonf(formula, new_vars, changed);
}

// Expects a conjunction of always or global formulas; any other operator met on the way ends in an
// error.
void PSL_sonf_extract_sonf_ltl(TarvoEnv_ptr env, PslNode_ptr formula, lsList ltl, lsList sonf)
{
  rw(env).extract(formula, ltl, sonf);
}

PslNode_ptr PslNormalize_date_make_new_variable(TarvoEnv_ptr env)
{
  char name[100];
  // Incremented before use, so the first name ends in P1.
  snprintf(name, sizeof name, "__date07_P%u", ++date_counter);
  return PslNode_convert_id(env, sym_intern(env, name), CONV_PSL_TO_PSL);
}

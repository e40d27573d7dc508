// PSL rewriting utilities (see sugarSere.h).
#include "kavri/core/sugar/sugarSere.h"

#include "kavri/core/sugar/sugarNormalize.h"

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/psl/pslConv.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Builds, walks and measures PSL nodes for rewriting. The constructors fold constants and equal or
// complementary operands before making a node, so a result may be one of the arguments. The
// directed walks take dir 1 for the left side and another value for the right, and pass braces
// through their left child; the chain tests share one walker and differ in the stop rule they hand
// it. Emptiness, length, star expansion and atom collection work by recursion over the operands.
bool true_like(PslNode_ptr a)
{
  return a != nullptr && psl_node_is_leaf(a) &&
         (psl_node_get_op(a) == TRUEEXP || (psl_node_is_number(a) && psl_node_number_get_value(a) == 1));
}
bool false_like(PslNode_ptr a)
{
  return a != nullptr && psl_node_is_leaf(a) &&
         (psl_node_get_op(a) == FALSEEXP || (psl_node_is_number(a) && psl_node_number_get_value(a) == 0));
}
// Compares pointers and looks through a single NOT, so p and !p match in either order when both
// hold the same p node.
bool complementary(PslNode_ptr a, PslNode_ptr b)
{
  return (psl_node_get_op(a) == NOT && psl_node_get_left(a) == b) ||
         (psl_node_get_op(b) == NOT && psl_node_get_left(b) == a);
}
// Relies on the numbering of the SERE operators as one range from PSL_SEREBRACKETS to
// PSL_SEREREPEATED. An operator outside it counts as Boolean content, which makes is_element
// accept the braces around it.
bool is_sere_op(PslNode_ptr e)
{
  const int op = e != nullptr ? psl_node_get_op(e) : 0;
  return op >= PSL_SEREBRACKETS && op <= PSL_SEREREPEATED;
}
// A braces node whose content is not a SERE: one element of a chain.
bool is_element(PslNode_ptr e)
{
  return e != nullptr && psl_node_get_op(e) == PSL_SEREBRACKETS && !is_sere_op(psl_node_get_left(e));
}
PslNode_ptr strip(PslNode_ptr e)
{
  while (e != nullptr && psl_node_get_op(e) == PSL_SEREBRACKETS) e = psl_node_get_left(e);
  return e;
}

}  // namespace

/* ----------------------------------------------------------- constructors */

PslNode_ptr Psl_make_and(NodeMgr_ptr nodes, PslNode_ptr a, PslNode_ptr b)
{
  if (a == b) return b;
  // p & !p is false. The tests below treat both sides alike: a true operand gives the other one, a
  // false operand gives false, so 1 & p returns the p node itself.
  if (complementary(a, b)) return psl_node_make_false(nodes);
  if (true_like(a)) return b;
  if (false_like(a)) return psl_node_make_false(nodes);
  if (true_like(b)) return a;
  if (false_like(b)) return psl_node_make_false(nodes);
  return psl_new_node(nodes, AND, a, b);
}

PslNode_ptr Psl_make_or(NodeMgr_ptr nodes, PslNode_ptr a, PslNode_ptr b)
{
  if (a == b) return b;
  if (complementary(a, b) || true_like(a)) return psl_node_make_true(nodes);
  if (false_like(a)) return b;
  if (true_like(b)) return psl_node_make_true(nodes);
  if (false_like(b)) return a;
  return psl_new_node(nodes, OR, a, b);
}

PslNode_ptr Psl_make_not(NodeMgr_ptr nodes, PslNode_ptr a)
{
  if (true_like(a)) return psl_node_make_false(nodes);
  if (false_like(a)) return psl_node_make_true(nodes);
  if (psl_node_get_op(a) == NOT && psl_node_get_left(a) != nullptr) return psl_node_get_left(a);
  return psl_new_node(nodes, NOT, a, nullptr);
}

PslNode_ptr Psl_make_imply(NodeMgr_ptr nodes, PslNode_ptr a, PslNode_ptr b)
{
  if (a == b) return psl_node_make_true(nodes);
  // Both cases reduce to b: 1 -> b is b, !p -> p is p, and p -> !p is !p.
  if (complementary(a, b) || true_like(a)) return b;
  if (true_like(b) || false_like(a)) return psl_node_make_true(nodes);
  if (false_like(b)) {
    if (psl_node_get_op(a) == NOT && psl_node_get_left(a) != nullptr) return psl_node_get_left(a);
    return Psl_make_not(nodes, a);
  }
  return psl_new_node(nodes, IMPLIES, a, b);
}

/* ------------------------------------------------------------------ walks */

PslNode_ptr psl_node_sere_get_leftmost(PslNode_ptr r)
{
  while (r != nullptr && !is_element(r)) r = psl_node_get_left(r);
  return r;
}

// Braces hold their content on the left, so the walk turns left there and right at other
// operators; {a};{{b};{c}} ends at {c}. Null means the path held no element.
PslNode_ptr psl_node_sere_get_rightmost(PslNode_ptr r)
{
  while (r != nullptr && !is_element(r)) {
    r = psl_node_get_op(r) == PSL_SEREBRACKETS ? psl_node_get_left(r) : psl_node_get_right(r);
  }
  return r;
}

PslNode_ptr psl_node_sere_get_leftmost_prop_star(PslNode_ptr r)
{
  while (r != nullptr && !psl_node_is_propstar(r)) r = psl_node_get_left(r);
  return r;
}

// Gives the operator of the node directly above e on the chosen side: for {a};{b}, e = {b} and dir
// 2 it is PSL_SERECONCAT. The result is -1 when e is r itself, which has no node above it here, or
// when e is not on that path.
int PSL_sere_rewrite_1_get_op(PslNode_ptr r, PslNode_ptr e, int dir)
{
  if (psl_node_is_equal(r, e)) return -1;
  while (r != nullptr) {
    const int op = psl_node_get_op(r);
    PslNode_ptr child = op == PSL_SEREBRACKETS || dir == 1 ? psl_node_get_left(r) : psl_node_get_right(r);
    if (psl_node_is_equal(child, e)) return op;
    r = child;
  }
  return -1;
}

// Removes e by letting its sibling take the place of their parent and making the nodes above
// again. With dir 1, ({a};{b});{c} without {a} becomes {b};{c}: the inner concatenation returns
// {b} and the outer one is rebuilt around it. A null result means that r was e and nothing is
// left.
PslNode_ptr psl_node_prune_date07(NodeMgr_ptr nodes, PslNode_ptr r, PslNode_ptr e, int dir)
{
  if (psl_node_is_equal(r, e)) return nullptr;
  if (psl_node_sere_is_trans_propositional(r)) return r;
  const int op = psl_node_get_op(r);
  PslNode_ptr l = psl_node_get_left(r), rr = psl_node_get_right(r);
  if (op == PSL_SEREBRACKETS) return psl_new_node(nodes, op, psl_node_prune_date07(nodes, l, e, dir), rr);
  if (dir == 1) {
    if (psl_node_is_equal(l, e)) return rr;
    return psl_new_node(nodes, op, psl_node_prune_date07(nodes, l, e, dir), rr);
  }
  if (psl_node_is_equal(rr, e)) return l;
  return psl_new_node(nodes, op, l, psl_node_prune_date07(nodes, rr, e, dir));
}

namespace {

// The walk along braces, concatenations and fusions: `stop` decides at a
// node (true or false), or goes on (-1).
template <class Stop>
bool walk_chain(PslNode_ptr r, int dir, Stop stop)
{
  while (r != nullptr) {
    // The stop rule sees a node before its braces are opened; asked afterwards, it would get b
    // instead of {b}, and is_element could not recognise the letter.
    const int s = stop(r);
    if (s >= 0) return s != 0;
    const int op = psl_node_get_op(r);
    if (op == PSL_SEREBRACKETS) r = psl_node_get_left(r);
    else if (op == PSL_SERECONCAT || op == PSL_SEREFUSION) r = dir == 1 ? psl_node_get_left(r) : psl_node_get_right(r);
    else return false;
  }
  return false;
}

}  // namespace

// For {a};{b[*]} this is true with dir 1, where the walk ends at {a}, and false with dir 2, where
// it opens the braces and meets a repetition.
bool PSL_sere_rewrite_1_is_concat_fusion(PslNode_ptr r, int dir)
{
  return walk_chain(r, dir, [](PslNode_ptr n) { return is_element(n) ? 1 : -1; });
}

bool PSL_sere_rewrite_1_is_concat_fusion_prop_plus(PslNode_ptr r, int dir)
{
  return walk_chain(r, dir, [](PslNode_ptr n) {
    PslNode_ptr s = strip(n);
    if (s != nullptr && psl_node_get_op(s) == PSL_SEREREPEATED && psl_node_sere_is_plus(s) &&
        PslNode_is_propositional(strip(psl_node_sere_repeated_get_expr(s)))) {
      return 1;
    }
    return is_element(n) ? 0 : -1;
  });
}

bool PSL_sere_rewrite_1_is_concat_fusion_prop_star(PslNode_ptr r, int dir)
{
  return walk_chain(r, dir, [](PslNode_ptr n) {
    if (psl_node_is_propstar(n)) return 1;
    // Asked after the propstar test, which thus has the first say; a counted star it did not
    // accept ends the walk with false.
    if (psl_node_sere_is_star_count(strip(n))) return 0;
    return is_element(n) ? 0 : -1;
  });
}

/* ------------------------------------------------------ emptiness, length */

bool psl_sere_contain_empty(PslNode_ptr r)
{
  while (r != nullptr) {
    const int op = psl_node_get_op(r);
    if (op == PSL_SEREREPEATED && psl_node_sere_is_star_count_zero(r)) return true;
    if (psl_node_sere_is_trans_propositional(r)) return false;
    switch (op) {
      case PSL_SEREBRACKETS: r = psl_node_get_left(r); continue;
      case PSL_SERECONCAT:
        // A concatenation matches the empty word only if both parts do: {a}[*];{b} passes on the
        // left and fails on the right. The left part is settled by recursion, the right one by the
        // next turn of the loop.
        if (!psl_sere_contain_empty(psl_node_get_left(r))) return false;
        r = psl_node_get_right(r);
        continue;
      // A fusion overlaps its operands on one shared letter, so it cannot match the empty word
      // even when both operands can.
      case PSL_SEREFUSION: return false;
      case PSL_SERECOMPOUND: {
        PslNode_ptr c = psl_node_get_left(r);
        if (psl_node_get_op(c) == OR) {
          if (psl_sere_contain_empty(psl_node_get_left(c))) return true;
        } else if (!psl_sere_contain_empty(psl_node_get_left(c))) {
          return false;
        }
        r = psl_node_get_right(c);
        continue;
      }
      case PSL_SEREREPEATED: {
        // A repetition that may be done zero times (an uncounted star, a
        // range or count from 0) matches the empty word, and so does any
        // star or plus of a SERE that does. Taking only the uncounted star
        // as empty calls a[*0:2], b[=0] and {a[*]}[+] non-empty, though each
        // matches the empty word.
        const PslOp kind = psl_node_sere_repeated_get_op(r);
        PslNode_ptr count = psl_node_sere_repeated_get_count(r);
        int lo;
        // lo is the least number of repetitions: 0 for b[*], 2 for b[*2:5]. A single count that is
        // not a number is taken as 1, so it does not make the repetition empty by itself.
        if (count == nullptr) lo = kind == PSL_STAR ? 0 : 1;
        else if (psl_node_is_range(count)) lo = psl_node_number_get_value(psl_node_range_get_low(count));
        else lo = psl_node_is_number(count) ? psl_node_number_get_value(count) : 1;
        if (kind == PSL_PLUS) lo = 1;
        if (lo <= 0) return true;
        PslNode_ptr body = psl_node_sere_repeated_get_expr(r);
        return (kind == PSL_STAR || kind == PSL_PLUS) && body != nullptr && psl_sere_contain_empty(body);
      }
      default: return false;
    }
  }
  return false;
}

int psl_sere_compute_length(TarvoEnv_ptr env, PslNode_ptr r)
{
  // Braces are stripped down to the letter {b}, which is one step long.
  while (r != nullptr && psl_node_get_op(r) == PSL_SEREBRACKETS && !psl_node_sere_is_trans_propositional(r))
    r = psl_node_get_left(r);
  if (psl_node_sere_is_trans_propositional(r)) return 1;
  const int op = r != nullptr ? psl_node_get_op(r) : 0;
  if (op == PSL_SEREREPEATED && psl_node_sere_is_star_count_zero(r)) return 0;
  if (op == PSL_SEREREPEATED && psl_node_sere_is_star(r) && psl_node_sere_repeated_get_count(r) == nullptr) return -1;
  if (op == PSL_SERECONCAT || op == PSL_SEREFUSION) {
    const bool log = opt_verbose_level_gt(OptsHandler_of(env), 2);
    auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
    Logger_ptr logger = Logger_of(env);
    // Both operands are measured, also when the left one has no fixed
    // length, so a right operand outside the rules stops the program.
    const int l1 = psl_sere_compute_length(env, psl_node_get_left(r));
    if (log && l1 >= 0) {
      Logger_log(logger, "\n-- %s: r1 = ", "psl_sere_compute_length");
      PslNode_print(Logger_get_stream(logger), printer, psl_node_get_left(r));
      Logger_log(logger, "\n-- %s: l(r1) = %d\n", "psl_sere_compute_length", l1);
    }
    const int l2 = psl_sere_compute_length(env, psl_node_get_right(r));
    if (log && l2 >= 0) {
      Logger_log(logger, "\n-- %s: r2 = ", "psl_sere_compute_length");
      PslNode_print(Logger_get_stream(logger), printer, psl_node_get_right(r));
      Logger_log(logger, "\n-- %s: l(r2) = %d\n", "psl_sere_compute_length", l2);
    }
    // Must come before the sum: -1 + 1 would read as 0, which is the length of a star with count
    // 0.
    if (l1 < 0 || l2 < 0) return -1;
    // A fusion shares one letter between its operands, so {a};{b} is 2 steps long and {a}:{b} is
    // 1.
    return l1 + l2 - (op == PSL_SEREFUSION ? 1 : 0);
  }
  if (op == PSL_SERECOMPOUND) return -1;
  // A counted star other than 0, a goto or non-consecutive repetition, a
  // plus, a bare Boolean outside braces: the callers only measure chains of
  // letters and stars.
  UTILS_UNREACHABLE();
}

/* ---------------------------------------------------- counted repetitions */

PslNode_ptr psl_node_sere_remove_star_count(NodeMgr_ptr nodes, PslNode_ptr r)
{
  if (r == nullptr) return nullptr;
  // The letter test must come before the braces are dropped below, or {b} would become a bare
  // Boolean.
  if (psl_node_is_leaf(r) || psl_node_is_id(r) || psl_node_sere_is_trans_propositional(r)) return r;
  const int op = psl_node_get_op(r);
  if (op == PSL_SEREBRACKETS) return psl_node_sere_remove_star_count(nodes, psl_node_get_left(r));
  // A repetition that is not a counted star comes back as it is, body included, so a counted star
  // nested in it is kept.
  if (op == PSL_SEREREPEATED && !psl_node_sere_is_star_count(r)) return r;
  if (op == PSL_SEREREPEATED) {
    PslNode_ptr count = psl_node_sere_repeated_get_count(r);
    PslNode_ptr body = psl_node_sere_repeated_get_expr(r);
    PslNode_ptr x = body == nullptr ? psl_node_make_sere_propositional(nodes, psl_node_make_true(nodes))
                                    : psl_node_sere_remove_star_count(nodes, body);
    auto copies = [&](int n) {
      PslNode_ptr c = x;
      // Nests to the right and shares x between the copies: n = 3 gives x;(x;x). With n below 1
      // the result would still be one x, so the callers treat 0 apart.
      for (int k = 1; k < n; ++k) c = psl_node_make_sere_concat(nodes, x, c);
      return c;
    };
    // A count of 0 is not expanded here; it goes on to the rebuild at the end, which keeps the
    // repetition.
    if (psl_node_is_number(count) && psl_node_number_get_value(count) > 0) return copies(psl_node_number_get_value(count));
    if (psl_node_is_range(count)) {
      const int lo = psl_node_number_get_value(psl_node_range_get_low(count));
      PslNode_ptr high = psl_node_range_get_high(count);
      // An unbounded range: lo copies followed by an uncounted star.
      if (!psl_node_is_number(high)) {
        PslNode_ptr rest = psl_node_make_sere_star(nodes, x);
        // With low bound 2 the result is (x;x);x[*]; with 0 the star alone covers the range.
        return lo > 0 ? psl_node_make_sere_concat(nodes, copies(lo), rest) : rest;
      }
      const int hi = psl_node_number_get_value(high);
      PslNode_ptr result = nullptr;
      // A range whose high bound is below its low one has no alternative.
      for (int k = lo; k <= hi; ++k) {
        // Zero copies cannot be written as a chain, so k = 0 becomes TRUE[*0]. The range 0:2 gives
        // (TRUE[*0] | x) | (x;x).
        PslNode_ptr alt = k > 0 ? copies(k)
                                : psl_new_node(nodes, PSL_SEREREPEATED,
                                               psl_new_node(nodes, PSL_STAR, psl_node_make_true(nodes), nullptr),
                                               psl_node_make_number(nodes, 0));
        result = result == nullptr ? alt : psl_node_make_sere_compound(nodes, result, OR, alt);
      }
      return result;
    }
  }
  return psl_new_node(nodes, (PslOp)op, psl_node_sere_remove_star_count(nodes, psl_node_get_left(r)),
                      psl_node_sere_remove_star_count(nodes, psl_node_get_right(r)));
}

/* ------------------------------------------------------------------ atoms */

Set_t psl_SONFextract_atoms_date07(TarvoEnv_ptr env, PslNode_ptr formula)
{
  if (formula == nullptr) return Set_MakeEmpty();
  const int op = psl_node_get_op(formula);
  // An array reference is taken whole, index included, as one member. This test precedes the leaf
  // test, which would drop an atom that is a leaf.
  if (op == ATOM || op == ARRAY) return Set_MakeSingleton((Set_Element_t)PslNode_convert_id(env, formula, CONV_PSL_TO_CORE));
  if (psl_node_is_leaf(formula)) return Set_MakeEmpty();
  Set_t l = psl_SONFextract_atoms_date07(env, psl_node_get_left(formula));
  Set_t r = psl_SONFextract_atoms_date07(env, psl_node_get_right(formula));
  l = Set_Union(l, r);
  // Only r is released: l carries the union and passes to the caller, who has to release it.
  Set_ReleaseSet(r);
  return l;
}

// Circuit constructors. Each simplifies locally before it makes a vertex:
// constants fold, conjunctions apply one- and two-level rules against their
// operands' operands, equivalences are kept with positive operands and the
// sign moved to the edge, and if-then-else collapses whenever an operand is a
// constant or equal (or opposite) to another. Commutative vertices keep the
// operand with the smaller vertex id on the left, so x∧y and y∧x share one
// vertex.
#include "tarvo/core/rbc/rbcInt.h"

namespace {

inline RbcNode ordered_vertex(Rbc_Manager_t* mgr, int type, RbcNode l, RbcNode r) {
  if ((uint32_t)rbc_rec(l)->id > (uint32_t)rbc_rec(r)->id) {
    RbcNode t = l;
    l = r;
    r = t;
  }
  return rbc_handle(rbc_find_vertex(mgr, type, (node_ptr)l, (node_ptr)r));
}

}  // namespace

RbcNode Rbc_MakeNot(Rbc_Manager_t*, RbcNode left) { return rbc_not(left); }

// The rules below keep the result equivalent to l∧r; each rewrite that
// continues with a new pair makes the pair strictly smaller, so the loop ends.
RbcNode Rbc_MakeAnd(Rbc_Manager_t* mgr, RbcNode left, RbcNode right, int sign) {
  const RbcNode one = mgr->one;
  const RbcNode zero = mgr->zero;
  RbcNode l = left;
  RbcNode r = right;
  for (;;) {
    if (l == r) return rbc_with_sign(l, sign);
    if (l == rbc_not(r) || l == zero || r == zero) return rbc_with_sign(zero, sign);
    if (l == one) return rbc_with_sign(r, sign);
    if (r == one) return rbc_with_sign(l, sign);

    bool replaced = false;
    // One level into the left operand.
    if (rbc_kind(l) == AND) {
      const RbcNode a = rbc_operand(l, 0);
      const RbcNode b = rbc_operand(l, 1);
      if (!rbc_is_negated(l)) {
        if (r == rbc_not(a) || r == rbc_not(b)) return rbc_with_sign(zero, sign);
        if (r == a || r == b) return rbc_with_sign(l, sign);
      } else if (r == a) {
        l = rbc_not(b);
        replaced = true;
      } else if (r == b) {
        l = rbc_not(a);
        replaced = true;
      } else if (r == rbc_not(a) || r == rbc_not(b)) {
        return rbc_with_sign(r, sign);
      }
    }
    // One level into the right operand.
    if (rbc_kind(r) == AND) {
      const RbcNode c = rbc_operand(r, 0);
      const RbcNode d = rbc_operand(r, 1);
      if (!rbc_is_negated(r)) {
        if (l == rbc_not(c) || l == rbc_not(d)) return rbc_with_sign(zero, sign);
        if (l == c || l == d) return rbc_with_sign(r, sign);
      } else if (l == c) {
        r = rbc_not(d);
        replaced = true;
      } else if (l == d) {
        r = rbc_not(c);
        replaced = true;
      } else if (rbc_not(l) == c || rbc_not(l) == d) {
        return rbc_with_sign(l, sign);
      }
    }
    // Two levels: both operands are conjunctions.
    if (rbc_kind(l) == AND && rbc_kind(r) == AND) {
      const RbcNode a = rbc_operand(l, 0);
      const RbcNode b = rbc_operand(l, 1);
      const RbcNode c = rbc_operand(r, 0);
      const RbcNode d = rbc_operand(r, 1);
      const bool ln = rbc_is_negated(l);
      const bool rn = rbc_is_negated(r);
      if (!ln && !rn) {
        if (a == rbc_not(c) || a == rbc_not(d) || b == rbc_not(c) || b == rbc_not(d)) {
          return rbc_with_sign(zero, sign);
        }
        if (c == a || c == b) { r = d; continue; }
        if (b == d) { l = a; continue; }
        if (a == d) { r = c; continue; }
      } else if (!ln && rn) {
        if (c == rbc_not(a) || c == rbc_not(b) || d == rbc_not(a) || d == rbc_not(b)) {
          return rbc_with_sign(l, sign);
        }
        if (d == a || d == b) { r = rbc_not(c); continue; }
        if (c == a || c == b) { r = rbc_not(d); continue; }
      } else if (ln && !rn) {
        if (c == rbc_not(a) || c == rbc_not(b) || d == rbc_not(a) || d == rbc_not(b)) {
          return rbc_with_sign(r, sign);
        }
        if (c == b || d == b) { l = rbc_not(a); continue; }
        if (c == a || d == a) { l = rbc_not(b); continue; }
      } else {
        if ((a == d && c == rbc_not(b)) || (a == c && d == rbc_not(b))) {
          return rbc_with_sign(rbc_not(a), sign);
        }
        if ((b == d && c == rbc_not(a)) || (b == c && d == rbc_not(a))) {
          return rbc_with_sign(rbc_not(b), sign);
        }
      }
    }
    if (replaced) continue;
    return rbc_with_sign(ordered_vertex(mgr, AND, l, r), sign);
  }
}

RbcNode Rbc_MakeOr(Rbc_Manager_t* mgr, RbcNode left, RbcNode right, int sign) {
  return Rbc_MakeAnd(mgr, rbc_not(left), rbc_not(right), sign ^ 1);
}

RbcNode Rbc_MakeIff(Rbc_Manager_t* mgr, RbcNode left, RbcNode right, int sign) {
  const RbcNode one = mgr->one;
  const RbcNode zero = mgr->zero;
  if (left == right) return rbc_with_sign(one, sign);
  if (left == rbc_not(right)) return rbc_with_sign(zero, sign);
  if (left == zero) return rbc_with_sign(rbc_not(right), sign);
  if (right == zero) return rbc_with_sign(rbc_not(left), sign);
  if (left == one) return rbc_with_sign(right, sign);
  if (right == one) return rbc_with_sign(left, sign);
  const int s = sign ^ rbc_sign(left) ^ rbc_sign(right);
  return rbc_with_sign(ordered_vertex(mgr, IFF, rbc_regular(left), rbc_regular(right)), s);
}

RbcNode Rbc_MakeXor(Rbc_Manager_t* mgr, RbcNode left, RbcNode right, int sign) {
  return Rbc_MakeIff(mgr, left, right, sign ^ 1);
}

RbcNode Rbc_MakeIte(Rbc_Manager_t* mgr, RbcNode i, RbcNode t, RbcNode e, int sign) {
  const RbcNode one = mgr->one;
  const RbcNode zero = mgr->zero;
  if (i == one) return rbc_with_sign(t, sign);
  if (i == zero) return rbc_with_sign(e, sign);
  if (t == one) return Rbc_MakeOr(mgr, i, e, sign);
  if (t == zero) return Rbc_MakeAnd(mgr, rbc_not(i), e, sign);
  if (e == one) return Rbc_MakeOr(mgr, rbc_not(i), t, sign);
  if (e == zero) return Rbc_MakeAnd(mgr, i, t, sign);
  if (i == t) return Rbc_MakeOr(mgr, i, e, sign);
  if (i == e) return Rbc_MakeAnd(mgr, i, t, sign);
  if (t == e) return rbc_with_sign(t, sign);
  if (i == rbc_not(t)) return Rbc_MakeAnd(mgr, rbc_not(i), e, sign);
  if (i == rbc_not(e)) return Rbc_MakeOr(mgr, rbc_not(i), t, sign);
  if (t == rbc_not(e)) return Rbc_MakeIff(mgr, i, t, sign);
  node_ptr colon = NodeMgr_find_node(mgr->nodes, COLON, (node_ptr)i, (node_ptr)t);
  return rbc_with_sign(rbc_handle(rbc_find_vertex(mgr, CASE, colon, (node_ptr)e)), sign);
}

// Plain formula constructors, the temporal depth and the environment's
// rewriter-factory list. Constructors build shared nodes only, so formulas
// made here can be compared by pointer and used as memo keys.
#include "tarvo/core/wff/wffFormulas.h"

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/MasterLogicRecognizer.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Slist.h"

/* ------------------------------------------------- rewriter factories */

static void* factory_as_element(WffRewriterFactory factory) {
  // Registration and removal both go through this cast, so one factory gives the same list element
  // each time and can be found again for removal.
  return reinterpret_cast<void*>(factory);
}

void WffPkg_register_rewriter(TarvoEnv_ptr env, WffRewriterFactory factory) {
  auto* list = (Slist_ptr)TarvoEnv_get_value(env, ENV_WFF_REWRITER_LIST);
  // The list is made on the first registration and stored in the environment at once, so later
  // calls extend that same list.
  if (list == nullptr) {
    list = Slist_create();
    TarvoEnv_set_value(env, ENV_WFF_REWRITER_LIST, list);
  }
  // There is no check for duplicates: a factory registered twice is pushed twice.
  Slist_push(list, factory_as_element(factory));
}

bool WffPkg_unregister_rewriter(TarvoEnv_ptr env, WffRewriterFactory factory) {
  auto* list = (Slist_ptr)TarvoEnv_get_value(env, ENV_WFF_REWRITER_LIST);
  // An environment without a list is left without one; the search does not create it.
  if (list == nullptr) return false;
  return Slist_remove(list, factory_as_element(factory));
}

/* ------------------------------------------------------- constructors */

node_ptr Wff_make_truth(NodeMgr_ptr nodes) { return NodeMgr_find_node(nodes, TRUEEXP, nullptr, nullptr); }

node_ptr Wff_make_falsity(NodeMgr_ptr nodes) {
  return NodeMgr_find_node(nodes, FALSEEXP, nullptr, nullptr);
}

node_ptr Wff_make_not(NodeMgr_ptr nodes, node_ptr f) { return NodeMgr_find_node(nodes, NOT, f, nullptr); }

node_ptr Wff_make_and(NodeMgr_ptr nodes, node_ptr f, node_ptr g) {
  const node_ptr t = Wff_make_truth(nodes);
  const node_ptr ff = Wff_make_falsity(nodes);
  // Absorption hands back an existing node: and(TRUE, p) is p itself, and and(FALSE, G p) is
  // FALSE, which lowers the temporal depth from 1 to 0. Callers therefore cannot count on getting
  // an AND node.
  if (f == ff) return f;
  if (g == ff) return g;
  if (f == t) return g;
  if (g == t) return f;
  return NodeMgr_find_node(nodes, AND, f, g);
}

node_ptr Wff_make_or(NodeMgr_ptr nodes, node_ptr f, node_ptr g) {
  const node_ptr t = Wff_make_truth(nodes);
  const node_ptr ff = Wff_make_falsity(nodes);
  if (f == t) return f;
  if (g == t) return g;
  if (f == ff) return g;
  if (g == ff) return f;
  // Operand order is kept, so or(p, q) and or(q, p) are different nodes and different memo keys.
  return NodeMgr_find_node(nodes, OR, f, g);
}

node_ptr Wff_make_implies(NodeMgr_ptr nodes, node_ptr f, node_ptr g) {
  // Constants are not absorbed here: implies(FALSE, p) stays an IMPLIES node. Such a formula has
  // to pass through Wff2Nnf before its depth is taken.
  return NodeMgr_find_node(nodes, IMPLIES, f, g);
}

node_ptr Wff_make_iff(NodeMgr_ptr nodes, node_ptr f, node_ptr g) { return NodeMgr_find_node(nodes, IFF, f, g); }

node_ptr Wff_make_next(NodeMgr_ptr nodes, node_ptr f) { return NodeMgr_find_node(nodes, NEXT, f, nullptr); }

node_ptr Wff_make_opnext(NodeMgr_ptr nodes, node_ptr f) { return NodeMgr_find_node(nodes, OP_NEXT, f, nullptr); }

node_ptr Wff_make_opnext_times(NodeMgr_ptr nodes, node_ptr f, int n) {
  node_ptr res = f;
  // Wraps from the inside out; for n = 2 the result is OP_NEXT(OP_NEXT(f)), whose temporal depth
  // is that of f plus 2.
  for (int i = 0; i < n; ++i) res = Wff_make_opnext(nodes, res);
  return res;
}

node_ptr Wff_make_opprec(NodeMgr_ptr nodes, node_ptr f) { return NodeMgr_find_node(nodes, OP_PREC, f, nullptr); }

node_ptr Wff_make_opnotprecnot(NodeMgr_ptr nodes, node_ptr f) {
  return NodeMgr_find_node(nodes, OP_NOTPRECNOT, f, nullptr);
}

node_ptr Wff_make_globally(NodeMgr_ptr nodes, node_ptr f) {
  // The null right child means that no bound is given; Wff2Nnf copies that child into the dual
  // operator as it stands.
  return NodeMgr_find_node(nodes, OP_GLOBAL, f, nullptr);
}

node_ptr Wff_make_eventually(NodeMgr_ptr nodes, node_ptr f) {
  return NodeMgr_find_node(nodes, OP_FUTURE, f, nullptr);
}

node_ptr Wff_make_historically(NodeMgr_ptr nodes, node_ptr f) {
  return NodeMgr_find_node(nodes, OP_HISTORICAL, f, nullptr);
}

node_ptr Wff_make_once(NodeMgr_ptr nodes, node_ptr f) { return NodeMgr_find_node(nodes, OP_ONCE, f, nullptr); }

node_ptr Wff_make_until(NodeMgr_ptr nodes, node_ptr f, node_ptr g) { return NodeMgr_find_node(nodes, UNTIL, f, g); }

node_ptr Wff_make_since(NodeMgr_ptr nodes, node_ptr f, node_ptr g) { return NodeMgr_find_node(nodes, SINCE, f, g); }

node_ptr Wff_make_releases(NodeMgr_ptr nodes, node_ptr f, node_ptr g) {
  return NodeMgr_find_node(nodes, RELEASES, f, g);
}

node_ptr Wff_make_triggered(NodeMgr_ptr nodes, node_ptr f, node_ptr g) {
  return NodeMgr_find_node(nodes, TRIGGERED, f, g);
}

/* ------------------------------------------------------------- depth */

// Walks the tree without a memo: a shared subformula reached along several
// paths is visited once per path, which is linear in the tree's size.
static int wff_depth(ErrorMgr_ptr errors, node_ptr f) {
  // Wff2Nnf returns null for a null formula, so the depth of an absent formula is 0 before and
  // after conversion.
  if (f == nullptr) return 0;
  switch (node_get_type(f)) {
    case ARRAY:
    case FALSEEXP:
    case TRUEEXP:
    case EQUAL:
    case NOTEQUAL:
    case LT:
    case GT:
    case LE:
    case GE:
    case SETIN:
    case DOT:
    case BIT:
    case CAST_BOOL:
      // The operands of these nodes are not visited, so a number or an ATOM below a comparison or
      // a DOT does not reach the error branches further down.
      return 0;

    case NOT:
      // Negation adds no level, and its operand may be any accepted node: !(G p) has depth 1.
      return wff_depth(errors, car(f));

    case IFF:
    case OR:
    case AND: {
      const int l = wff_depth(errors, car(f));
      const int r = wff_depth(errors, cdr(f));
      // A connective takes the deeper side without adding to it: (G p) & (F G q) gives max(1, 2) =
      // 2.
      return l > r ? l : r;
    }

    // A bound in the right child of G, F, H and O does not count.
    case OP_NEXT:
    case OP_GLOBAL:
    case OP_FUTURE:
    case OP_PREC:
    case OP_NOTPRECNOT:
    case OP_HISTORICAL:
    case OP_ONCE:
      return 1 + wff_depth(errors, car(f));

    case SINCE:
    case UNTIL:
    case TRIGGERED:
    case RELEASES: {
      const int l = wff_depth(errors, car(f));
      const int r = wff_depth(errors, cdr(f));
      // The operator adds one level above its deeper operand: p U (G q) gives 1 + max(0, 1) = 2.
      return 1 + (l > r ? l : r);
    }

    case ATOM:
    case NUMBER:
    case NUMBER_UNSIGNED_WORD:
    case NUMBER_SIGNED_WORD:
    case NUMBER_FRAC:
    case NUMBER_REAL:
    case NUMBER_EXP:
      // No return or break follows the error calls from here on; the function relies on
      // ErrorMgr_internal_error not coming back.
      ErrorMgr_internal_error(errors, "Unexpected leaf, node type %d\n", node_get_type(f));

    case IMPLIES:
      // Wff2Nnf turns f -> g into !f | g, so an implication found here means that the formula was
      // not converted.
      ErrorMgr_internal_error(errors, "implies should have been nnf-ef away!\n");

    case EX:
    case AX:
    case EF:
    case AF:
    case EG:
    case AG:
    case EBF:
    case EBG:
    case ABF:
    case ABG:
      ErrorMgr_internal_error(errors, "Unexpected CTL operator, node type %d\n", node_get_type(f));

    default:
      // XOR, XNOR and case lists also end here when the formula was not converted; Wff2Nnf expands
      // them into AND and OR.
      ErrorMgr_internal_error(errors, "Unexpected node, node type %d\n", node_get_type(f));
  }
}

// The environment serves only to find the error manager; the depth is not cached, so each call
// walks the formula again.
int Wff_get_depth(TarvoEnv_ptr env, node_ptr f) { return wff_depth(ErrorMgr_of(env), f); }
